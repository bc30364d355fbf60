// SaveImageToBMP: an ink image as an 8-bit BMP file.
#include "base/guarded_call.h"
#include "library/library.h"
#include "exchange/bitmap_export.h"
#include "kelvarion.h"

using namespace kelvarion;

extern "C" KELVARION_API int32_t KELVARION_CALL SaveImageToBMP(const char* fileName,
                                                              const uint8_t* pixels, int32_t width,
                                                              int32_t height, uint32_t dpi,
                                                              uint32_t colour) noexcept {
    // No shared state is passed, yet the lock is needed: pixels may point into the library's own
    // image, which a MakeSeal on another thread could otherwise redraw or replace during the save.
    return library::lockedCall(0, [&] {
        return exchange::saveImageToBmp(fileName, pixels, width, height, dpi, colour) ? 1 : 0;
    });
}
