// Straight strokes: MoveToEx / LineTo.
//
// A pen of width 0 or 1 draws the one-pixel integer line from the current
// position up to, but not including, the end point. A wider pen inks the
// pixels whose centres lie within w / 2 of the segment between the two
// points (round ends), so a sequence of LineTo calls is the union of its
// segments, joined round. Either way the current position moves to the end
// point.
#include "standin/raster/capsule.h"
#include "standin/raster/hairline.h"
#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return FALSE;
    if (previous != nullptr) *previous = context->position;
    context->position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return FALSE;
    const POINT start = context->position;
    context->position = {x, y};
    if (context->bitmap == nullptr) return TRUE;
    const Pen& pen = *context->pen;
    const SpanWriter writer(*context->bitmap, pen.colour);
    if (pen.width >= 2) {
        fillCapsule(writer, {static_cast<double>(start.x), static_cast<double>(start.y),
                             static_cast<double>(x), static_cast<double>(y), pen.width / 2.0});
    } else {
        drawHairline(writer, start.x, start.y, x, y);
    }
    return TRUE;
}

}  // namespace kelvarion::standin
