// GetImageBase64 and GetImageBase64Size: an ink image as the Base64 text of
// its BMP file, and the length of that text.
#include <cstring>

#include "exchange/base64_codec.h"
#include "exchange/bitmap_export.h"
#include "exchange/bmp_layout.h"

namespace kelvarion::exchange {

uint32_t imageBase64Size(int32_t width, int32_t height) {
    const std::optional<BmpSize> size = bmpSize(width, height);
    if (!size) return 0;
    // Counted in 64 bits: from a file of 2^29 bytes on, 8 times its size
    // no longer fits in 32.
    const uint64_t length = base64Length(size->fileSize);
    return length < UINT32_MAX ? static_cast<uint32_t>(length) : 0;
}

void writeImageBase64(char* text, const uint8_t* pixels, int32_t width, int32_t height,
                      uint32_t dpi, uint32_t colour) {
    if (text == nullptr) return;
    text[0] = 0;
    if (pixels == nullptr || imageBase64Size(width, height) == 0) return;
    const BmpSize size = *bmpSize(width, height);

    // The 1078 header bytes are not a whole number of three-byte groups, so
    // the first two pixel bytes join them; the rest of the pixels are encoded
    // straight from the host's buffer, overwriting the first part's zero
    // byte. The text is the one of the whole file in one piece.
    struct {
        BmpHeaders headers;
        uint8_t firstPixels[2];
    } head;
    static_assert(sizeof head % 3 == 0);
    head.headers = bmpHeaders(size, width, height, dpi, colour);
    const uint32_t joined = size.pixelBytes < 2 ? size.pixelBytes : 2;
    std::memcpy(head.firstPixels, pixels, joined);
    const uint32_t headLength =
        encodeBase64(reinterpret_cast<const uint8_t*>(&head), kBmpPixelOffset + joined, text);
    if (joined < size.pixelBytes) {
        encodeBase64(pixels + joined, size.pixelBytes - joined, text + headLength);
    }
}

}  // namespace kelvarion::exchange
