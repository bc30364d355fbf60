// Closed figures: Rectangle and Ellipse, filled with the DC's brush and
// outlined with its pen.
// (Rasterisation is being written; for now the calls are recorded only.)
#include "frame/draw_observer.h"
#include "frame/raster/span_writer.h"

namespace kelvarion::gdi {
namespace {

BOOL recordFigure(Operation operation, HDC dc, int left, int top, int right, int bottom) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return FALSE;
    if (detail::observing) {
        DrawCall call(operation);
        call.dc = dc;
        call.x1 = left;
        call.y1 = top;
        call.x2 = right;
        call.y2 = bottom;
        call.penWidth = context->pen->width;
        detail::report(call);
    }
    return TRUE;
}

}  // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return recordFigure(Operation::Rectangle, dc, left, top, right, bottom);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return recordFigure(Operation::Ellipse, dc, left, top, right, bottom);
}

}  // namespace kelvarion::gdi
