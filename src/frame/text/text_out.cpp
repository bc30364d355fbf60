// TextOutW. (Glyph rendering is being written; for now calls are recorded.)
#include "frame/draw_observer.h"
#include "frame/raster/span_writer.h"

namespace kelvarion::gdi {

BOOL TextOutW(HDC dc, int x, int y, const char16_t* string, int count) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr || (string == nullptr && count > 0) || count < 0) return FALSE;
    if (detail::observing) {
        DrawCall call(Operation::TextOutW);
        call.dc = dc;
        call.x1 = x;
        call.y1 = y;
        call.font = context->font->description;
        call.textAlign = context->textAlign;
        call.text.assign(string, static_cast<std::size_t>(count));
        detail::report(call);
    }
    return TRUE;
}

void releaseFontCache() {}

}  // namespace kelvarion::gdi
