#include "handwriting/handwriting_canvas.h"

#include "frame/drawing_context.h"
#include "seal/canvas.h"
#include "seal/numeric.h"

namespace kelvarion::handwriting {

using frame::g_drawingContext;
using seal::wrapMul;
using namespace gdi;

constinit uint32_t g_handwritingCanvasWidth = 0;
constinit uint32_t g_handwritingCanvasHeight = 0;
constinit uint64_t g_handwritingGeneration = 0;

void resetHandwritingCanvas() {
    g_handwritingCanvasWidth = 0;
    g_handwritingCanvasHeight = 0;
    g_handwritingGeneration = 0;
}

bool handwritingCanvasCurrent() {
    return g_drawingContext.ready() && g_handwritingCanvasWidth != 0 && g_handwritingCanvasHeight != 0 &&
           g_handwritingGeneration == seal::g_canvasGeneration;
}

bool prepareWrite(uint8_t** pixels, int32_t width, int32_t height, uint32_t colour) {
    if (pixels == nullptr) return false;
    // createCanvasPair refuses sizes <= 0 and sizes whose double does not
    // fit, and changes nothing when it fails.
    if (!seal::createCanvasPair(width, height, colour)) return false;
    g_handwritingCanvasWidth = 2 * static_cast<uint32_t>(width);
    g_handwritingCanvasHeight = 2 * static_cast<uint32_t>(height);
    g_handwritingGeneration = seal::g_canvasGeneration;

    const RECT whole{0, 0, 2 * width, 2 * height};
    FillRect(g_drawingContext.canvasDc, &whole, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    *pixels = g_drawingContext.outputBits;
    return true;
}

HDC addLine(uint8_t** pixels, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width) {
    const frame::DrawingContext& context = g_drawingContext;
    if (!context.ready()) return nullptr;
    // Before any PrepareWrite, or once a seal has replaced the pair, the
    // canvas is not a handwriting canvas: strokes are not drawn on it.
    if (handwritingCanvasCurrent()) {
        // The pen's success is not examined: without a new pen the stroke
        // is drawn with the one already selected. Doubling wraps in 32 bits,
        // and the drawing layer clips whatever lands outside the canvas.
        seal::selectPen(static_cast<uint32_t>(wrapMul(width, 2)));
        MoveToEx(context.canvasDc, wrapMul(x1, 2), wrapMul(y1, 2), nullptr);
        LineTo(context.canvasDc, wrapMul(x2, 2), wrapMul(y2, 2));
        seal::reduceCanvas(g_handwritingCanvasWidth, g_handwritingCanvasHeight);
    }
    if (pixels != nullptr) *pixels = context.outputBits;
    return context.outputDc;
}

}  // namespace kelvarion::handwriting
