// An ink image as a host passes it to SaveImageToBMP, GetImageBase64Size and
// GetImageBase64: any width and height (a host's buffer holds what those
// sizes say, so larger sizes are only passed where the library refuses them
// before reading), any pixels, resolution and colour.
//
// Checked beyond "no crash": the file is 1078 bytes of headers and colour
// table followed by the pixels exactly as given; the Base64 text has the
// announced length and decodes (here, independently of the library's
// codec) to the file's bytes.
//
// The input: width, height (int32), dpi, colour (uint32), then the pixels.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kelvarion.h"

namespace {

std::vector<uint8_t> decodeBase64(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string::npos) kelvarion::fuzz::fail("a character outside the Base64 alphabet");
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelvarion;
    fuzz::Reader input(data, size);
    const auto width = input.take<int32_t>();
    const auto height = input.take<int32_t>();
    const auto dpi = input.take<uint32_t>();
    const auto colour = input.take<uint32_t>();
    const std::vector<uint8_t> pixels = input.rest();

    const uint32_t textSize = GetImageBase64Size(width, height);
    const bool valid = width >= 0 && height >= 0;
    const uint64_t stride = valid ? (static_cast<uint64_t>(width) + 3) & ~uint64_t{3} : 0;
    const uint64_t pixelBytes = stride * static_cast<uint64_t>(valid ? height : 0);
    // The file's byte counts are 32 bits; its text must fit them too.
    const bool fileFits = valid && 1078 + pixelBytes <= UINT32_MAX;
    if ((textSize != 0) != (fileFits && (1078 + pixelBytes + 2) / 3 * 4 < UINT32_MAX)) fuzz::fail("GetImageBase64Size");
    // Sizes that would read past the buffer are the host's mistake, unless
    // the library refuses them anyway.
    if (fileFits && pixelBytes > pixels.size()) return -1;
    const uint8_t* bits = pixels.empty() ? reinterpret_cast<const uint8_t*>("") : pixels.data();

    const std::filesystem::path path = fuzz::scratchDirectory() / "image.bmp";
    std::filesystem::remove(path);
    const int32_t saved = SaveImageToBMP(path.c_str(), bits, width, height, dpi, colour);
    if ((saved == 1) != fileFits) fuzz::fail("SaveImageToBMP result");
    std::vector<uint8_t> file;
    if (saved == 1) {
        file = fuzz::readWholeFile(path);
        if (file.size() != 1078 + pixelBytes) fuzz::fail("file size");
        if (std::memcmp(file.data() + 1078, bits, pixelBytes) != 0) fuzz::fail("pixels changed in the file");
    } else if (std::filesystem::exists(path)) {
        fuzz::fail("a refused image left a file");
    }

    std::string text(static_cast<std::size_t>(textSize) + 2, '\x55');
    GetImageBase64(text.data(), bits, width, height, dpi, colour);
    if (text[textSize] != '\0' || text[textSize + 1] != '\x55') fuzz::fail("text length");
    text.resize(textSize);
    if (saved == 1 && decodeBase64(text) != file) fuzz::fail("the text is not the file");
    return 0;
}
