// Shapes 4 to 7: a rectangular frame filling the canvas, an optional inner
// frame, and the texts as one, two or three centred lines, or as two
// vertical columns, text 1 on the right (seal/layout.h places them).
#include "base/numeric.h"
#include "seal/layout.h"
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
        if (g.innerBorderWidth != B && !selectPen(g, static_cast<uint32_t>(g.innerBorderWidth))) return false;
        const int32_t i = wrapAdd(g.innerLineDistance(), halfB);
        gdi::Rectangle(g.dc, i, i, wrapSub(g.canvasWidth, i), wrapSub(g.canvasHeight, i));
    }
    return true;
}

}  // namespace

bool drawRectangleSeal(SealShape shape, const SealGeometry& g) {
    if (!drawFrame(g)) return false;
    return drawTexts(g, placeTexts(g, static_cast<int32_t>(shape)));
}

}  // namespace kelvarion::seal
