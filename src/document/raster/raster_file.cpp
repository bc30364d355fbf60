#include "document/raster/raster_file.h"

#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

// The image is held whole: the size its header declares is checked before
// anything is allocated or decoded.
void checkImageSize(const InputDocument& input, uint64_t width, uint64_t height, unsigned bytesPerPixel) {
    if (width > kMaxRasterBytes || height > kMaxRasterBytes || width * height > kMaxRasterBytes / bytesPerPixel) {
        stampFailure(KELVARION_ERROR_SIZE_LIMIT, "input: " + input.name() + " is " + std::to_string(width) + " x " +
                                                     std::to_string(height) + " pixels, too large to stamp (at most " +
                                                     std::to_string(kMaxRasterBytes / bytesPerPixel) + " pixels: 1 GiB as " +
                                                     (bytesPerPixel == 8 ? "16-bit RGBA)" : "RGBA)"));
    }
}

}  // namespace kelvarion::document
