// The Windows build carries no PNG encoder: Kelvarion.dll's hosts take the
// fifteen exports' BMP files.
#include "api/failure.h"
#include "api/image.h"

namespace kelvarion::api {

std::vector<uint8_t> encodePng(const kelvarion_image&) {
    fail(KELVARION_ERROR_IO, "PNG files are not written by the Windows build (BMP files are)");
}

}  // namespace kelvarion::api
