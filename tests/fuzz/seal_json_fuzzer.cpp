// The command's seal descriptions: any text read as a JSON seal file, laid
// over a seal, checked, written back as JSON and, when it is small enough,
// drawn through the library.
//
// Checked beyond "no crash": bad input is reported as bad input
// (UsageError) and nothing else; a description that is accepted comes back
// unchanged through the JSON the command writes (`kelvarion presets NAME`
// and the template commands print it); drawing an accepted seal fails
// only as a failed operation (OperationError) or, for a character no
// installed font has, as bad input. Emblems named by a path are
// dropped before drawing: the fuzzer does not read the files they name.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/errors.h"
#include "fuzz_support.h"
#include "descriptions/seal_description.h"
#include "descriptions/seal_drawing.h"

// The command's warnings go to its standard error; the target has none.
void kelvarion::cli::warn(const std::string&) {}

namespace {

using namespace kelvarion;
using namespace kelvarion::cli;

constexpr int64_t kMaxDrawnPixels = 1'500'000;

bool sameSeal(const SealDescription& a, const SealDescription& b) {
    return a.shape == b.shape && a.fontFace == b.fontFace && a.text1 == b.text1 && a.text2 == b.text2 &&
           a.text3 == b.text3 && a.measurements == b.measurements && a.emblem == b.emblem && a.colour == b.colour &&
           a.dpi == b.dpi && a.description == b.description;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const FieldSource source{"seal.json", false, "/nonexistent-base", {}};
    SealDescription seal;
    try {
        applySealJson(seal, parseJson(text, source.name), source);
        validateSeal(seal);
    } catch (const UsageError&) {
        return 0;
    }

    // Written back and read again, the description is the same.
    const std::string written = sealToJson(seal).dump(2);
    SealDescription again;
    try {
        applySealJson(again, parseJson(written, "written"), FieldSource{"written", false, {}, {}});
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s\n%s\n", written.c_str(), error.what());
        fuzz::fail("the command does not read back what it wrote");
    }
    if (!sameSeal(seal, again)) {
        std::fprintf(stderr, "%s\n", written.c_str());
        fuzz::fail("a seal changed on its way through the command's JSON");
    }

    if (!seal.emblem.empty() && seal.emblem != kStarEmblem) seal.emblem.clear();
    const int64_t pixels = imagePixels(seal.measurement(kWidth), seal.dpi) * imagePixels(seal.measurement(kHeight), seal.dpi);
    if (pixels > kMaxDrawnPixels) return 0;
    try {
        const Image image = drawSeal(seal);
        if (!image || image->width == 0 || image->height == 0 || image->pixels == nullptr) {
            fuzz::fail("an accepted seal without an image");
        }
    } catch (const OperationError&) {
    } catch (const UsageError& error) {
        if (std::strstr(error.what(), "no installed font has") == nullptr) {
            std::fprintf(stderr, "%s\n", error.what());
            fuzz::fail("an accepted seal refused as bad input");
        }
    }
    return 0;
}
