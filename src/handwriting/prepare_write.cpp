// PrepareWrite: starts a blank handwriting canvas.
#include "handwriting/handwriting_canvas.h"
#include "kelvarion.h"

// An exception must not cross the C boundary, so it becomes 0, the same result as a refused size.
extern "C" KELVARION_API int32_t PrepareWrite(uint8_t** pixels, int32_t width, int32_t height,
                                              uint32_t colour) {
    try {
        return kelvarion::handwriting::prepareWrite(pixels, width, height, colour) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
