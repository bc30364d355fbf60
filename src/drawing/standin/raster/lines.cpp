// Straight strokes: MoveToEx / LineTo.
//
// A pen of width 0 or 1 draws the one-pixel integer line from the current
// position up to, but not including, the end point. A wider pen draws GDI's
// wide stroke between the two points (wide_line.cpp): round ends and a body
// of rounded corners, so a sequence of LineTo calls is the union of its
// strokes, joined round. Either way the current position moves to the end
// point.
#include "standin/raster/hairline.h"
#include "standin/raster/span_writer.h"
#include "standin/raster/wide_line.h"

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
        fillWideLine(writer, start.x, start.y, x, y, pen.width);
    } else {
        drawHairline(writer, start.x, start.y, x, y);
    }
    return TRUE;
}

}  // namespace kelvarion::standin
