/*
 * Draws strokes on a 1-bit canvas of twice the image size and reduces it into the 8-bit image that
 * callers see. Strokes arrive either one at a time, with prepareWrite first and a reduction in
 * each addLine, or all at once through drawSignature, which reduces once. Both share drawSegment,
 * and the generation number tells addLine whether the pair is still its own.
 */
#include "handwriting/handwriting_canvas.h"

#include "base/numeric.h"
#include "ink/ink_canvas.h"

namespace kelvarion::handwriting {

using namespace gdi;

bool handwritingCanvasCurrent(const ink::DrawingContext& context, const HandwritingCanvas& canvas) {
    // The size tests reject a canvas never prepared, even if its generation of 0 equals the
    // context's.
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
    // Read after createCanvasPair, which raises the number for each new pair.
    canvas.generation = context.canvasGeneration;

    // The doubles cannot overflow, since createCanvasPair has refused sizes above INT32_MAX / 2.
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
        // Each call makes its pen, as it always has.
        int64_t selected = -1;
        drawSegment(context.canvasDc, {x1, y1, x2, y2, width}, selected);
        ink::reduceCanvas(context, canvas.canvasWidth, canvas.canvasHeight);
    }
    if (pixels != nullptr) *pixels = context.outputBits;
    return context.outputDc;
}

void drawSegment(HDC canvasDc, const Segment& s, int64_t& selected) {
    // A width of 3 gives a pen of 6. Going through uint32_t keeps the value non-negative, so it
    // never equals the -1 that callers start with and the first segment always selects a pen.
    const auto pen = static_cast<uint32_t>(wrapMul(s.width, 2));
    if (selected != pen) {
        ink::selectPen(canvasDc, pen);
        selected = pen;
    }
    gdi::MoveToEx(canvasDc, wrapMul(s.x1, 2), wrapMul(s.y1, 2), nullptr);
    gdi::LineTo(canvasDc, wrapMul(s.x2, 2), wrapMul(s.y2, 2));
}

bool drawSignature(ink::DrawingContext& context, int32_t width, int32_t height, uint32_t colour,
                   std::span<const Segment> segments, uint8_t** pixels) {
    // The new pair raises the generation, so a canvas from an earlier prepareWrite goes stale and
    // addLine stops drawing on it.
    if (pixels == nullptr || !ink::createCanvasPair(context, width, height, colour)) return false;
    const RECT whole{0, 0, 2 * width, 2 * height};
    gdi::FillRect(context.canvasDc, &whole, reinterpret_cast<HBRUSH>(gdi::GetStockObject(WHITE_BRUSH)));
    int64_t selected = -1;
    for (const Segment& segment : segments) drawSegment(context.canvasDc, segment, selected);
    ink::reduceCanvas(context, 2 * static_cast<uint32_t>(width), 2 * static_cast<uint32_t>(height));
    *pixels = context.outputBits;
    return true;
}

}  // namespace kelvarion::handwriting
