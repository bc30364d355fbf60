// TextOutW: draws the units with the DC's font (see text_layout.h for how
// text is placed and inked).

#include "standin/text/text_layout.h"

namespace kelvarion::standin {

BOOL TextOutW(HDC dc, int x, int y, const char16_t* string, int count) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr || (string == nullptr && count > 0) || count < 0) return FALSE;
    if (count == 0) return TRUE;
    // A shortage of memory while the text is laid out throws std::bad_alloc
    // (see standin_gdi.h).
    drawText(*context, x, y, std::u16string_view(string, static_cast<std::size_t>(count)));
    return TRUE;
}

}  // namespace kelvarion::standin
