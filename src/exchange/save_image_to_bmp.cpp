// SaveImageToBMP: an ink image as an 8-bit BMP file.
#include "base/file_replacement.h"
#include "exchange/bitmap_export.h"
#include "exchange/bmp_layout.h"

namespace kelvarion::exchange {

bool saveImageToBmp(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height,
                    uint32_t dpi, uint32_t colour) {
    if (fileName == nullptr || pixels == nullptr) return false;
    const std::optional<BmpSize> size = bmpSize(width, height);
    if (!size) return false;
    const BmpHeaders headers = bmpHeaders(*size, width, height, dpi, colour);

    // Put in place whole, by the library's rule for every file: a failure
    // leaves what was there as it was, and nothing half written.
    try {
        base::FileReplacement file(fileName);
        file.write(&headers, sizeof headers);
        if (size->pixelBytes > 0) file.write(pixels, size->pixelBytes);
        file.commit();
        return true;
    } catch (const base::FileError&) {
        return false;
    }
}

}  // namespace kelvarion::exchange
