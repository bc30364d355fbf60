// The pens and fonts every drawing on the canvas is made with.
#include <algorithm>

#include "base/numeric.h"
#include "ink/ink_canvas.h"

namespace kelvarion::ink {

using namespace gdi;

bool selectPen(HDC canvasDc, uint32_t width) {
    const HPEN pen = gdi::CreatePen(PS_SOLID, static_cast<int>(width), RGB(0, 0, 0));
    if (pen == nullptr) return false;
    // The new pen goes in before the old one is deleted, so the DC is never left holding a deleted
    // pen.
    gdi::DeleteObject(gdi::SelectObject(canvasDc, asObject(pen)));
    return true;
}

bool selectFont(HDC canvasDc, std::u16string_view face, uint32_t width, uint32_t height,
                double angle, FontWeight weight, uint32_t charSet) {
    // Fractions of a tenth are dropped before the sign is turned: an angle of 0.5 radians gives
    // 286.47, then 286, then -286, or 28.6 degrees clockwise.
    const int32_t escapement = wrapNeg(truncToInt32(angle / kRadiansPerTenthDegree));
    // LF_FACESIZE: at most 31 units and the terminator.
    char16_t faceName[32] = {};
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), 31), faceName);
    // The halved width rounds down, so 25 becomes 12; a width of 0 or 1 becomes 0, which lets GDI
    // choose the width from the height.
    const HFONT font = gdi::CreateFontW(static_cast<int>(height), static_cast<int>(width >> 1),
                                        escapement, escapement, static_cast<int>(weight), 0, 0, 0,
                                        charSet, 0, 0, 0, 0, faceName);
    if (font == nullptr) return false;
    gdi::DeleteObject(gdi::SelectObject(canvasDc, asObject(font)));
    return true;
}

}  // namespace kelvarion::ink
