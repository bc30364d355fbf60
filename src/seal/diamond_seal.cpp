// Shape 3: a rhombus whose corners touch the middles of the canvas edges,
// with an optional inner outline parallel to it, an optional box at the
// centre, text 1 just above the box and text 2 just below it.
#include "base/deterministic_math.h"
#include "base/numeric.h"
#include "seal/layout.h"
#include "seal/shape_elements.h"
#include "seal/shapes.h"

namespace kelvarion::seal {

using namespace gdi;

bool drawDiamondSeal(const SealGeometry& g) {
    const HDC dc = g.dc;
    const int32_t W = g.canvasWidth;
    const int32_t H = g.canvasHeight;
    const int32_t B = g.borderWidth;
    const int32_t halfB = half(B);
    const int32_t cx = half(W);
    const int32_t cy = half(H);

    if (B != 0) {
        if (!selectPen(g, static_cast<uint32_t>(B))) return false;
        // Left, top, right and bottom corner, each pulled in by half the pen.
        gdi::MoveToEx(dc, halfB, cy, nullptr);
        gdi::LineTo(dc, cx, halfB);
        gdi::LineTo(dc, wrapSub(W, halfB), cy);
        gdi::LineTo(dc, cx, wrapSub(H, halfB));
        gdi::LineTo(dc, halfB, cy);

        // Tested in millimetres: a gap that converts to no pixel still gives
        // an inner outline, one pen width further in.
        if (g.parameters->innerBorderGap != 0.0) {
            if (g.innerBorderWidth != B && !selectPen(g, static_cast<uint32_t>(g.innerBorderWidth))) return false;
            const double alpha = math::atan(asUnsigned(H) / asUnsigned(W));
            // g is the distance between the two outlines across the sides;
            // along the diagonals the corners move by g over the sine of the
            // angle each side makes with that diagonal.
            const double gap = asUnsigned(g.innerLineDistance());
            const int32_t dx = truncToInt32(gap / math::sin(alpha));
            const int32_t dy = truncToInt32(gap / math::sin(kQuarterTurn - alpha));
            const int32_t left = wrapAdd(halfB, dx);
            gdi::MoveToEx(dc, left, cy, nullptr);
            gdi::LineTo(dc, cx, wrapAdd(halfB, dy));
            gdi::LineTo(dc, wrapSub(wrapSub(W, dx), halfB), cy);
            gdi::LineTo(dc, cx, wrapSub(wrapSub(H, dy), halfB));
            gdi::LineTo(dc, left, cy);
        }
    }

    // The box at the centre, then the texts (seal/layout.h).
    if (!drawCentreBox(g, cx, wrapAdd(cy, g.barOffset))) return false;
    return drawTexts(g, placeTexts(g, static_cast<int32_t>(SealShape::Diamond)));
}

}  // namespace kelvarion::seal
