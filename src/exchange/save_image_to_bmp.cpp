// SaveImageToBMP: an ink image as an 8-bit BMP file.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "exchange/bitmap_export.h"
#include "exchange/bmp_layout.h"

namespace kelvarion::exchange {

bool saveImageToBmp(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height,
                    uint32_t dpi, uint32_t colour) {
    if (fileName == nullptr || pixels == nullptr) return false;
    const std::optional<BmpSize> size = bmpSize(width, height);
    if (!size) return false;
    const BmpHeaders headers = bmpHeaders(*size, width, height, dpi, colour);

    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(fileName, "wb"),
                                                            &std::fclose);
    if (!file) return false;
    struct stat status;
    const bool regularFile = fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode);

    bool written = std::fwrite(&headers, sizeof headers, 1, file.get()) == 1;
    if (written && size->pixelBytes > 0) {
        written = std::fwrite(pixels, size->pixelBytes, 1, file.get()) == 1;
    }
    // Buffered bytes reach the disk at the close, so a full disk may only
    // show there.
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) return true;
    if (regularFile) std::remove(fileName);
    return false;
}

}  // namespace kelvarion::exchange
