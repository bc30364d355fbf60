// Straight strokes: MoveToEx / LineTo.
// (Rasterisation is being written; for now the calls are recorded only.)
#include "frame/draw_observer.h"
#include "frame/raster/span_writer.h"

namespace kelvarion::gdi {

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return FALSE;
    // The old position must be handed out before the next line overwrites it.
    if (previous != nullptr) *previous = context->position;
    context->position = {x, y};
    if (detail::observing) {
        DrawCall call(Operation::MoveToEx);
        call.dc = dc;
        call.x1 = x;
        call.y1 = y;
        call.penWidth = context->pen->width;
        detail::report(call);
    }
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return FALSE;
    if (detail::observing) {
        DrawCall call(Operation::LineTo);
        call.dc = dc;
        // The stroke starts at the DC's current position, so the report has to come before the
        // update below. After MoveToEx to (10, 20), LineTo (30, 20) and LineTo (30, 40), the
        // second stroke is reported from (30, 20) to (30, 40).
        call.x1 = context->position.x;
        call.y1 = context->position.y;
        call.x2 = x;
        call.y2 = y;
        call.penWidth = context->pen->width;
        detail::report(call);
    }
    context->position = {x, y};
    return TRUE;
}

}  // namespace kelvarion::gdi
