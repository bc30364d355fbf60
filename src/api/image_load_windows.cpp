// The Windows build reads no PNG files (it writes none either).
#include "api/failure.h"
#include "api/image.h"

namespace kelvarion::api {

kelvarion_image* loadInkImage(const std::string&) {
    fail(KELVARION_ERROR_IO, "PNG files are not read by the Windows build");
}

}  // namespace kelvarion::api
