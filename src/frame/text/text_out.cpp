// TextOutW: reports the call to the observer, then draws the units with the
// DC's font (see text_layout.h for how text is placed and inked).
#include <new>

#include "frame/draw_observer.h"
#include "frame/text/text_layout.h"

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
    if (count == 0) return TRUE;
    try {
        drawText(*context, x, y, std::u16string_view(string, static_cast<std::size_t>(count)));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

}  // namespace kelvarion::gdi
