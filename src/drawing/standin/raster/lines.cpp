// Straight strokes: MoveToEx / LineTo.
//
// A pen of width 0 or 1 draws the one-pixel integer line from the current
// position up to, but not including, the end point. A wider pen inks the
// pixels whose centres lie within w / 2 of the segment between the two
// points (round ends; for an odd width the points are taken at their pixels'
// centres), so a sequence of LineTo calls is the union of its segments,
// joined round. Either way the current position moves to the end point.
// (GDI's wide lines are not exactly these capsules: their sides and ends
// differ by a pixel here and there, 45-degree strokes of odd width by one
// pixel across, which a reduced seal does not show.)
#include "standin/raster/capsule.h"
#include "standin/raster/ellipse.h"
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
    if (pen.width >= 2 && start.x == x && start.y == y) {
        // A line of no length is the pen's round end alone: GDI's filled
        // one-pixel ellipse of the box (x - w/2, y - w/2, x + w - w/2,
        // y + w - w/2), w/2 rounded down (pen 9 at (20, 20): 61 pixels,
        // rows 16-24, 3 pixels wide at the top and bottom, 9 across rows
        // 19-21; the disc of radius w / 2 would be 69).
        // In 64 bits: coordinates may lie anywhere an int reaches.
        const int64_t h = pen.width / 2;
        const int64_t left = int64_t{x} - h;
        const int64_t top = int64_t{y} - h;
        const EllipsePath dot(left, top, left + pen.width, top + pen.width, 0, writer.bitmap().height - 1);
        fillEllipseOutlined(writer, writer, dot);
        return TRUE;
    }
    if (pen.width >= 2) {
        // An odd width strokes through pixel centres, an even one through
        // pixel corners (figures.cpp): Line (20, 30) - (240, 30) with a pen of
        // 3 inks rows 29-31 in GDI, not 28-31.
        const double o = pen.width % 2 != 0 ? 0.5 : 0.0;
        fillCapsule(writer, {start.x + o, start.y + o, x + o, y + o, pen.width / 2.0});
    } else {
        drawHairline(writer, start.x, start.y, x, y);
    }
    return TRUE;
}

}  // namespace kelvarion::standin
