// MakeSeal with whatever a host may pass: any shape code, raw doubles for
// the twenty measurements (NaN, infinities, huge and negative values), odd
// GBK texts and face names, any emblem number, colour and resolution.
//
// Images the library would make of between 1.5 M pixels and its refusal
// limit are skipped: drawing them is correct but slow, and the fuzzer
// learns nothing from them that a small image does not show. Past the limit
// the call is made, since the refusal is a path of its own.
//
// Checked beyond "no crash": a seal is either refused with null and nothing
// written, or its image has the size its measurements give, and every
// pixel of it can be read (ASan sees the whole buffer).
//
// The input: shape (int32), the twenty measurements (doubles), emblem
// number, colour and dpi (uint32), a flags byte (bit 0: null first and
// third texts), then the face and the three texts, each ending at a zero
// byte. Emblem 1 is the standard star.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kelvarion.h"
#include "base/numeric.h"
#include "seal/render_seal.h"

namespace {

using namespace kelvarion;

constexpr double kMaxDrawnPixels = 1.5e6;

HBITMAP g_star = nullptr;

void registerEmblems() {
    if (g_star == nullptr) g_star = CreateStarBitmap(64);
    AddImage(g_star);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerEmblems();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (fuzz::reloadEvery(2000)) registerEmblems();
    fuzz::Reader input(data, size);
    const auto shape = input.take<int32_t>();
    double m[20];
    for (double& value : m) value = input.take<double>();
    const auto emblem = input.take<uint32_t>();
    const auto colour = input.take<uint32_t>();
    const auto dpi = input.take<uint32_t>();
    const bool nullTexts = (input.take<uint8_t>() & 1) != 0;
    const std::string face = input.takeString();
    const std::string text1 = input.takeString();
    const std::string text2 = input.takeString();
    const std::string text3 = input.takeString();

    const double dpmm = static_cast<double>(dpi) / 25.4;
    const int32_t width = half(seal::toCanvasPixels(m[0], dpmm));
    const int32_t height = half(seal::toCanvasPixels(m[1], dpmm));
    const double pixels = asUnsigned(width) * asUnsigned(height);
    if (fuzz::tooSlowToDraw(pixels, kMaxDrawnPixels)) return -1;

    uint8_t* image = nullptr;
    int32_t imageWidth = -7;
    int32_t imageHeight = -7;
    const HDC dc = MakeSeal(shape, face.c_str(), nullTexts ? nullptr : text1.c_str(), text2.c_str(),
                            nullTexts ? nullptr : text3.c_str(), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
                            m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19],
                            emblem, colour, dpi, &image, &imageWidth, &imageHeight);
    if (dc == nullptr) {
        if (image != nullptr || imageWidth != -7 || imageHeight != -7) fuzz::fail("a refused seal wrote outputs");
        return 0;
    }
    if (imageWidth != width || imageHeight != height) fuzz::fail("image size");
    if (image == nullptr && imageWidth > 0 && imageHeight > 0) fuzz::fail("no pixels");
    const std::size_t stride = (static_cast<std::size_t>(imageWidth) + 3) & ~std::size_t{3};
    unsigned sum = 0;
    for (std::size_t i = 0; i < stride * static_cast<std::size_t>(imageHeight); ++i) sum += image[i];
    volatile unsigned sink = sum;
    static_cast<void>(sink);
    return 0;
}
