#include "handwriting/handwriting_canvas.h"

namespace kelvarion::handwriting {

constinit uint32_t g_handwritingCanvasWidth = 0;
constinit uint32_t g_handwritingCanvasHeight = 0;

void resetHandwritingCanvas() {
    g_handwritingCanvasWidth = 0;
    g_handwritingCanvasHeight = 0;
}

}  // namespace kelvarion::handwriting
