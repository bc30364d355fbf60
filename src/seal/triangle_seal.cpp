// Shape 2: a triangle standing on its point, the base along the top of the
// seal. An optional inner outline follows the outline at a fixed gap, an
// optional box sits at one third of the height, text 1 hangs under the top
// edge, text 2 sits under the box and text 3 runs down the middle towards
// the point, one character under the other.
#include "base/deterministic_math.h"
#include "base/numeric.h"
#include "seal/layout.h"
#include "seal/shape_elements.h"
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

    if (B != 0) {
        if (!selectPen(g, static_cast<uint32_t>(B))) return false;
        gdi::MoveToEx(dc, halfB, halfB, nullptr);
        gdi::LineTo(dc, wrapSub(W, halfB), halfB);
        gdi::LineTo(dc, cx, wrapSub(H, halfB));
        gdi::LineTo(dc, halfB, halfB);

        // The millimetre value decides: a gap too small to convert to a
        // pixel still gives an inner outline, one pen width further in.
        if (g.parameters->innerBorderGap != 0.0) {
            if (g.innerBorderWidth != B && !selectPen(g, static_cast<uint32_t>(g.innerBorderWidth))) return false;
            const int32_t gap = g.innerLineDistance();
            const double theta = math::atan(asUnsigned(H) / asUnsigned(cx));
            // Inset of the inner top corners along the top edge: the bisector
            // of the top corner meets the inner top edge g further down.
            const int32_t dx = truncToInt32(asUnsigned(gap) / math::tan(theta / 2));
            const int32_t yi = wrapAdd(gap, halfB);
            const int32_t cornerX = wrapAdd(halfB, dx);
            const int32_t r = truncToInt32(math::sqrt(asUnsigned(cornerX) * asUnsigned(cornerX) +
                                                     asUnsigned(yi) * asUnsigned(yi)));
            gdi::MoveToEx(dc, cornerX, yi, nullptr);
            gdi::LineTo(dc, wrapSub(wrapSub(W, dx), halfB), yi);
            gdi::LineTo(dc, cx, wrapSub(H, r));
            gdi::LineTo(dc, cornerX, yi);
        }
    }

    // The box at a third of the height, then the texts (seal/layout.h).
    if (!drawCentreBox(g, cx, wrapAdd(t, g.barOffset))) return false;
    return drawTexts(g, placeTexts(g, static_cast<int32_t>(SealShape::Triangle)));
}

}  // namespace kelvarion::seal
