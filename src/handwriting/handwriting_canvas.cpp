#include "handwriting/handwriting_canvas.h"

#include "base/numeric.h"
#include "ink/ink_canvas.h"

namespace kelvarion::handwriting {

using namespace gdi;

bool handwritingCanvasCurrent(const ink::DrawingContext& context, const HandwritingCanvas& canvas) {
    return context.ready() && canvas.canvasWidth != 0 && canvas.canvasHeight != 0 &&
           canvas.generation == context.canvasGeneration;
}

bool prepareWrite(ink::DrawingContext& context, HandwritingCanvas& canvas, uint8_t** pixels,
                  int32_t width, int32_t height, uint32_t colour) {
    if (pixels == nullptr) return false;
    // createCanvasPair refuses sizes <= 0 and sizes whose double does not
    // fit, and changes nothing when it fails.
    if (!ink::createCanvasPair(context, width, height, colour)) return false;
    canvas.canvasWidth = 2 * static_cast<uint32_t>(width);
    canvas.canvasHeight = 2 * static_cast<uint32_t>(height);
    canvas.generation = context.canvasGeneration;

    const RECT whole{0, 0, 2 * width, 2 * height};
    gdi::FillRect(context.canvasDc, &whole,
                  reinterpret_cast<HBRUSH>(gdi::GetStockObject(WHITE_BRUSH)));
    *pixels = context.outputBits;
    return true;
}

HDC addLine(const ink::DrawingContext& context, const HandwritingCanvas& canvas, uint8_t** pixels,
            int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width) {
    if (!context.ready()) return nullptr;
    // Before any PrepareWrite, or once a seal has replaced the pair, the
    // canvas is not a handwriting canvas: strokes are not drawn on it.
    if (handwritingCanvasCurrent(context, canvas)) {
        // The pen's success is not examined: without a new pen the stroke
        // is drawn with the one already selected. Doubling wraps in 32 bits,
        // and the drawing layer clips whatever lands outside the canvas.
        ink::selectPen(context.canvasDc, static_cast<uint32_t>(wrapMul(width, 2)));
        gdi::MoveToEx(context.canvasDc, wrapMul(x1, 2), wrapMul(y1, 2), nullptr);
        gdi::LineTo(context.canvasDc, wrapMul(x2, 2), wrapMul(y2, 2));
        ink::reduceCanvas(context, canvas.canvasWidth, canvas.canvasHeight);
    }
    if (pixels != nullptr) *pixels = context.outputBits;
    return context.outputDc;
}

}  // namespace kelvarion::handwriting
