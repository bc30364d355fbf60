// Shape 2: a triangle standing on its point, the base along the top of the
// seal. An optional inner outline follows the outline at a fixed gap, an
// optional box sits at one third of the height, text 1 hangs under the top
// edge, text 2 sits under the box and text 3 runs down the middle towards
// the point, one character under the other.
#include <cmath>

#include "seal/numeric.h"
#include "seal/shapes.h"

namespace kelvarion::seal {

using namespace gdi;

bool drawTriangleSeal(const SealGeometry& g) {
    const HDC dc = g.dc;
    const int32_t W = g.canvasWidth;
    const int32_t H = g.canvasHeight;
    const int32_t B = g.borderWidth;
    const int32_t halfB = half(B);
    const int32_t cx = half(W);
    // The box is centred at a third of the height; sizes are unsigned, so
    // is the division.
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(H) / 3u);

    // Text 1 hangs from the lower edge of the lowest stroke along the top.
    int32_t textTop = 0;
    if (B != 0) {
        if (!selectPen(static_cast<uint32_t>(B))) return false;
        MoveToEx(dc, halfB, halfB, nullptr);
        LineTo(dc, wrapSub(W, halfB), halfB);
        LineTo(dc, cx, wrapSub(H, halfB));
        LineTo(dc, halfB, halfB);
        textTop = B;

        // The millimetre value decides: a gap too small to convert to a
        // pixel still gives an inner outline, one pen width further in.
        if (g.parameters->innerBorderGap != 0.0) {
            const int32_t gap = wrapAdd(B, g.innerBorderGap);
            const double theta = std::atan(asUnsigned(H) / asUnsigned(cx));
            // Inset of the inner top corners along the top edge: the bisector
            // of the top corner meets the inner top edge g further down.
            const int32_t dx = truncToInt32(asUnsigned(gap) / std::tan(theta / 2));
            const int32_t yi = wrapAdd(gap, halfB);
            const int32_t cornerX = wrapAdd(halfB, dx);
            const int32_t r = truncToInt32(std::sqrt(asUnsigned(cornerX) * asUnsigned(cornerX) +
                                                     asUnsigned(yi) * asUnsigned(yi)));
            MoveToEx(dc, cornerX, yi, nullptr);
            LineTo(dc, wrapSub(wrapSub(W, dx), halfB), yi);
            LineTo(dc, cx, wrapSub(H, r));
            LineTo(dc, cornerX, yi);
            textTop = wrapAdd(wrapAdd(B, B), g.innerBorderGap);
        }
    }

    // Texts 2 and 3 are placed from the box's height and offset whether or
    // not the box is drawn.
    const int32_t halfBarHeight = half(g.barHeight);
    const int32_t boxCentre = wrapAdd(t, g.barOffset);
    if (g.parameters->barWidth != 0.0) {
        if (!selectPen(static_cast<uint32_t>(g.barPenWidth))) return false;
        const int32_t halfBarWidth = half(g.barWidth);
        const int32_t halfPen = half(g.barPenWidth);
        Rectangle(dc, wrapAdd(wrapSub(cx, halfBarWidth), halfPen),
                  wrapAdd(wrapSub(boxCentre, halfBarHeight), halfPen),
                  wrapSub(wrapAdd(cx, halfBarWidth), halfPen),
                  wrapSub(wrapAdd(boxCentre, halfBarHeight), halfPen));
    }

    if (!g.text1.empty()) {
        if (!selectFont(static_cast<uint32_t>(g.text1CharWidth), static_cast<uint32_t>(g.text1CharHeight),
                        0.0, false)) {
            return false;
        }
        TextOutW(dc, cx, wrapAdd(textTop, g.text1Offset), g.text1.data(), static_cast<int>(g.text1.size()));
    }

    const int32_t text2Top = wrapAdd(wrapAdd(boxCentre, halfBarHeight), g.text2Offset);
    if (!g.text2.empty()) {
        if (!selectFont(static_cast<uint32_t>(g.text2CharWidth), static_cast<uint32_t>(g.text2CharHeight),
                        0.0, true)) {
            return false;
        }
        TextOutW(dc, cx, text2Top, g.text2.data(), static_cast<int>(g.text2.size()));
    }

    // Text 3 is a column, one UTF-16 unit per call; its font is made even
    // for an empty text.
    if (!selectFont(static_cast<uint32_t>(g.text3CharWidth), static_cast<uint32_t>(g.text3CharHeight), 0.0,
                    false)) {
        return false;
    }
    const int32_t column = wrapAdd(wrapAdd(text2Top, g.text2CharHeight), g.text3Offset);
    for (std::size_t i = 0; i < g.text3.size(); ++i) {
        TextOutW(dc, cx, wrapAdd(column, wrapMul(static_cast<int32_t>(i), g.text3CharHeight)), &g.text3[i], 1);
    }
    return true;
}

}  // namespace kelvarion::seal
