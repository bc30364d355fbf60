// Template texts as a host or the command's user hands them over: any bytes
// to LoadFromBase64, and to the command's reading of a template text.
//
// Checked beyond "no crash": a text that loads writes every output and no
// byte past the buffers (they are exactly 64 and 512 bytes, so ASan sees
// an overrun); the fields written back with TemplateToBase64 load again to
// the same shape and numbers, bit for bit; the command reports a bad text
// as bad input (UsageError) and nothing else.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "fuzz_support.h"
#include "kelvarion.h"
#include "descriptions/seal_drawing.h"

// The command's warnings go to its standard error; the target has none.
void kelvarion::cli::warn(const std::string&) {}

namespace {

struct Fields {
    int32_t shape = 0;
    std::vector<char> face = std::vector<char>(64, '\x55');
    std::vector<char> text1 = std::vector<char>(512, '\x55');
    std::vector<char> text2 = std::vector<char>(512, '\x55');
    std::vector<char> text3 = std::vector<char>(512, '\x55');
    double m[20] = {};
    uint32_t emblem = 0, colour = 0, dpi = 0;
};

int32_t load(const char* text, Fields& f) {
    double* m = f.m;
    return LoadFromBase64(&f.shape, text, f.face.data(), f.text1.data(), f.text2.data(), f.text3.data(), &m[0],
                          &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12],
                          &m[13], &m[14], &m[15], &m[16], &m[17], &m[18], &m[19], &f.emblem, &f.colour, &f.dpi);
}

bool terminated(const std::vector<char>& buffer) {
    return std::memchr(buffer.data(), 0, buffer.size()) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelvarion;
    const std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated by std::string

    Fields first;
    const int32_t loaded = load(text.c_str(), first);
    if (loaded != 0 && loaded != 1) fuzz::fail("LoadFromBase64 result");
    if (loaded == 1) {
        if (!terminated(first.face) || !terminated(first.text1) || !terminated(first.text2) ||
            !terminated(first.text3)) {
            fuzz::fail("a text output without its terminator");
        }
        const double* m = first.m;
        std::string again(static_cast<std::size_t>(GetTemplateBase64Size()) + 1, '\x55');
        TemplateToBase64(first.shape, again.data(), first.face.data(), first.text1.data(), first.text2.data(),
                         first.text3.data(), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
                         m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19], first.emblem, first.colour,
                         first.dpi);
        if (std::strlen(again.c_str()) != static_cast<std::size_t>(GetTemplateBase64Size())) {
            fuzz::fail("TemplateToBase64 length");
        }
        Fields second;
        if (load(again.c_str(), second) != 1) fuzz::fail("a written text does not load");
        if (second.shape != first.shape || std::memcmp(second.m, first.m, sizeof first.m) != 0 ||
            second.emblem != first.emblem || second.colour != first.colour || second.dpi != first.dpi) {
            fuzz::fail("the numbers changed on the way back");
        }
    } else {
        Fields untouched;
        if (first.shape != 0 || first.face != untouched.face || first.text1 != untouched.text1) {
            fuzz::fail("a refused text wrote outputs");
        }
    }

    // The command's reading: only bad input, never another kind of failure.
    try {
        cli::sealFromTemplateText(text, "fuzz");
    } catch (const cli::UsageError&) {
    }
    return 0;
}
