// The 8-bit palettised BMP file the library writes for an ink image: a
// BITMAPFILEHEADER, a BITMAPINFOHEADER, a 256-entry colour table running from
// white to the seal colour, then the image's own bottom-up rows byte for
// byte, row padding included. The same bytes make the file and its Base64
// text, so the layout is fixed here once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "drawing/gdi.h"

namespace kelvarion::exchange {

static_assert(std::endian::native == std::endian::little,
              "the headers are written as they lie in memory");

#pragma pack(push, 1)
struct BmpHeaders {
    gdi::BITMAPFILEHEADER file;
    gdi::BITMAPINFOHEADER info;
    gdi::RGBQUAD colourTable[256];
};
#pragma pack(pop)

static_assert(sizeof(gdi::BITMAPFILEHEADER) == 14);
static_assert(sizeof(gdi::BITMAPINFOHEADER) == 40);
static_assert(offsetof(BmpHeaders, file.bfSize) == 2);
static_assert(offsetof(BmpHeaders, file.bfOffBits) == 10);
static_assert(offsetof(BmpHeaders, info) == 14);
static_assert(offsetof(BmpHeaders, info.biWidth) == 18);
static_assert(offsetof(BmpHeaders, info.biHeight) == 22);
static_assert(offsetof(BmpHeaders, info.biPlanes) == 26);
static_assert(offsetof(BmpHeaders, info.biBitCount) == 28);
static_assert(offsetof(BmpHeaders, info.biCompression) == 30);
static_assert(offsetof(BmpHeaders, info.biSizeImage) == 34);
static_assert(offsetof(BmpHeaders, info.biXPelsPerMeter) == 38);
static_assert(offsetof(BmpHeaders, info.biYPelsPerMeter) == 42);
static_assert(offsetof(BmpHeaders, info.biClrUsed) == 46);
static_assert(offsetof(BmpHeaders, info.biClrImportant) == 50);
static_assert(offsetof(BmpHeaders, colourTable) == 54);
static_assert(sizeof(BmpHeaders) == 1078);

inline constexpr uint32_t kBmpPixelOffset = sizeof(BmpHeaders);

// The byte counts of an image of width x height one-byte pixels.
struct BmpSize {
    uint32_t rowStride;   // the width rounded up to a multiple of 4
    uint32_t pixelBytes;  // rowStride * height
    uint32_t fileSize;    // headers, colour table and pixels
};

// The sizes, or nothing for a negative width or height, or when the file
// would not fit in 32-bit byte counts.
std::optional<BmpSize> bmpSize(int32_t width, int32_t height);

// trunc(dpi * 39.37007874015748), its low 32 bits: 96 dpi is 3779, 254 dpi
// exactly 10000.
uint32_t pixelsPerMetre(uint32_t dpi);

// The headers and colour table of the file for an image of that size.
BmpHeaders bmpHeaders(const BmpSize& size, int32_t width, int32_t height, uint32_t dpi,
                      uint32_t colour);

}  // namespace kelvarion::exchange
