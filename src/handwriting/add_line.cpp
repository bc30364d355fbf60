// AddLine: draws one stroke on the handwriting canvas and updates its image.
#include "handwriting/handwriting_canvas.h"
#include "kelvarion.h"

extern "C" KELVARION_API HDC AddLine(uint8_t** pixels, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     int32_t width) {
    try {
        return kelvarion::handwriting::addLine(pixels, x1, y1, x2, y2, width);
    } catch (...) {
        return nullptr;
    }
}
