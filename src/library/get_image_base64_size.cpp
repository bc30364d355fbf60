// GetImageBase64Size: the length of the text GetImageBase64 writes.
#include "base/guarded_call.h"
#include "exchange/bitmap_export.h"
#include "kelvarion.h"

using namespace kelvarion;

extern "C" KELVARION_API uint32_t KELVARION_CALL GetImageBase64Size(int32_t width,
                                                                   int32_t height) noexcept {
    return guardedCall(0u, [&] { return exchange::imageBase64Size(width, height); });
}
