/*
 * Strokes a box whose edges are pulled in by half the pen, since GDI centres a stroke on its line.
 */
#include "seal/shape_elements.h"

#include "base/numeric.h"

namespace kelvarion::seal {

using namespace gdi;

bool drawCentreBox(const SealGeometry& g, int32_t cx, int32_t centreY) {
    if (g.parameters->barWidth == 0.0) return true;
    if (!selectPen(g, static_cast<uint32_t>(g.barPenWidth))) return false;
    const int32_t halfWidth = half(g.barWidth);
    const int32_t halfHeight = half(g.barHeight);
    const int32_t halfPen = half(g.barPenWidth);
    // With cx 50, width 20 and pen 4, left is 42 and right 58.
    gdi::Rectangle(g.dc, wrapAdd(wrapSub(cx, halfWidth), halfPen), wrapAdd(wrapSub(centreY, halfHeight), halfPen),
              wrapSub(wrapAdd(cx, halfWidth), halfPen), wrapSub(wrapAdd(centreY, halfHeight), halfPen));
    return true;
}

}  // namespace kelvarion::seal
