#include "exchange/bmp_layout.h"

#include <cstring>

#include "ink/ink_canvas.h"

namespace kelvarion::exchange {

std::optional<BmpSize> bmpSize(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return std::nullopt;
    const uint64_t rowStride = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    const uint64_t pixelBytes = rowStride * static_cast<uint64_t>(height);
    const uint64_t fileSize = kBmpPixelOffset + pixelBytes;
    if (fileSize > UINT32_MAX) return std::nullopt;
    return BmpSize{static_cast<uint32_t>(rowStride), static_cast<uint32_t>(pixelBytes),
                   static_cast<uint32_t>(fileSize)};
}

uint32_t pixelsPerMetre(uint32_t dpi) {
    // At most 4294967295 * 39.37 < 2^38: exact in 64 bits before the cut.
    return static_cast<uint32_t>(static_cast<uint64_t>(dpi * 39.37007874015748));
}

BmpHeaders bmpHeaders(const BmpSize& size, int32_t width, int32_t height, uint32_t dpi,
                      uint32_t colour) {
    BmpHeaders headers;
    std::memset(&headers, 0, sizeof headers);
    headers.file.bfType = 'B' | ('M' << 8);
    headers.file.bfSize = size.fileSize;
    headers.file.bfOffBits = kBmpPixelOffset;
    // Filled aligned, then copied into its unaligned place after the 14
    // bytes of the file header.
    gdi::BITMAPINFOHEADER info{};
    info.biSize = sizeof(gdi::BITMAPINFOHEADER);
    info.biWidth = width;
    info.biHeight = height;  // positive: the rows are bottom-up
    info.biPlanes = 1;
    info.biBitCount = 8;
    info.biCompression = 0;  // BI_RGB
    info.biSizeImage = size.pixelBytes;
    const uint32_t resolution = pixelsPerMetre(dpi);
    info.biXPelsPerMeter = static_cast<int32_t>(resolution);
    info.biYPelsPerMeter = static_cast<int32_t>(resolution);
    headers.info = info;
    // The image's own palette: entry 0 white, entry 255 the colour.
    for (unsigned i = 0; i < 256; ++i) headers.colourTable[i] = ink::tintedColour(colour, i);
    return headers;
}

}  // namespace kelvarion::exchange
