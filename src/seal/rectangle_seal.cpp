// Shapes 4 to 7: a rectangular frame filling the canvas, an optional inner
// frame, and the texts as one, two or three centred lines, or as two
// vertical columns (text 1 on the right).
#include <string_view>

#include "base/numeric.h"
#include "seal/shape_elements.h"
#include "seal/shapes.h"

namespace kelvarion::seal {

using namespace gdi;

namespace {

bool drawFrame(const SealGeometry& g) {
    const int32_t B = g.borderWidth;
    if (B == 0) return true;  // no frame, and then no inner frame either
    if (!selectPen(g, static_cast<uint32_t>(B))) return false;
    const int32_t halfB = half(B);
    // The outer edge of the stroke lies on the canvas edge.
    gdi::Rectangle(g.dc, halfB, halfB, wrapSub(g.canvasWidth, halfB), wrapSub(g.canvasHeight, halfB));
    // Tested in millimetres: a gap that converts to no pixel still gives an
    // inner frame, one pen width further in.
    if (g.parameters->innerBorderGap != 0.0) {
        const int32_t i = wrapAdd(wrapAdd(B, g.innerBorderGap), halfB);
        gdi::Rectangle(g.dc, i, i, wrapSub(g.canvasWidth, i), wrapSub(g.canvasHeight, i));
    }
    return true;
}

// A vertical column centred on cy.
bool drawColumn(const SealGeometry& g, std::u16string_view text, int32_t charWidth, int32_t charHeight,
                int32_t x) {
    const int32_t length = wrapMul(static_cast<int32_t>(characters(text).size()), charHeight);
    return drawTextColumn(g, text, charWidth, charHeight, x, wrapSub(half(g.canvasHeight), half(length)));
}

// A line centred on cx.
bool drawLine(const SealGeometry& g, std::u16string_view text, int32_t charWidth, int32_t charHeight,
              int32_t top) {
    return drawTextLine(g, text, charWidth, charHeight, FontWeight::Bold, half(g.canvasWidth), top);
}

}  // namespace

bool drawRectangleSeal(SealShape shape, const SealGeometry& g) {
    if (!drawFrame(g)) return false;

    const int32_t cx = half(g.canvasWidth);
    const int32_t cy = half(g.canvasHeight);
    const int32_t h1 = g.text1CharHeight, h2 = g.text2CharHeight, h3 = g.text3CharHeight;
    const int32_t o1 = g.text1Offset, o2 = g.text2Offset, o3 = g.text3Offset;
    // Each line keeps its place when an earlier one is empty.
    switch (shape) {
        case SealShape::RectangleOneLine:
            return drawLine(g, g.text1, g.text1CharWidth, h1, wrapAdd(wrapSub(cy, half(h1)), o1));
        case SealShape::RectangleTwoLines:
            // Line 1 ends and line 2 begins at cy.
            return drawLine(g, g.text1, g.text1CharWidth, h1, wrapAdd(wrapSub(cy, h1), o1)) &&
                   drawLine(g, g.text2, g.text2CharWidth, h2, wrapAdd(wrapAdd(cy, o1), o2));
        case SealShape::RectangleThreeLines: {
            // Line 2 is centred on cy; o1 moves the block, o2 lines 2 and 3,
            // o3 line 3.
            const int32_t halfH2 = half(h2);
            const int32_t line1 = wrapAdd(wrapSub(wrapSub(cy, halfH2), h1), o1);
            const int32_t line2 = wrapAdd(wrapAdd(wrapSub(cy, halfH2), o1), o2);
            const int32_t line3 = wrapAdd(wrapAdd(wrapAdd(wrapAdd(cy, halfH2), o1), o2), o3);
            return drawLine(g, g.text1, g.text1CharWidth, h1, line1) &&
                   drawLine(g, g.text2, g.text2CharWidth, h2, line2) &&
                   drawLine(g, g.text3, g.text3CharWidth, h3, line3);
        }
        case SealShape::RectangleTwoColumns: {
            // Text 1 on the right of cx; text 2 to its left, half of text 1's
            // character height and half of its own character width away.
            const int32_t x1 = wrapAdd(wrapAdd(cx, half(g.text1CharWidth)), o1);
            const int32_t x2 = wrapAdd(wrapSub(wrapSub(x1, half(h1)), half(g.text2CharWidth)), o2);
            return drawColumn(g, g.text1, g.text1CharWidth, h1, x1) &&
                   drawColumn(g, g.text2, g.text2CharWidth, h2, x2);
        }
        default:
            return true;
    }
}

}  // namespace kelvarion::seal
