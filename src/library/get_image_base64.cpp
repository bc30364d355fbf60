// GetImageBase64: an ink image as the Base64 text of its BMP file.
#include "base/guarded_call.h"
#include "library/library.h"
#include "exchange/bitmap_export.h"
#include "kelvarion.h"

using namespace kelvarion;

extern "C" KELVARION_API void KELVARION_CALL GetImageBase64(char* text, const uint8_t* pixels,
                                                           int32_t width, int32_t height,
                                                           uint32_t dpi, uint32_t colour) noexcept {
    library::lockedCall([&] { exchange::writeImageBase64(text, pixels, width, height, dpi, colour); });
}
