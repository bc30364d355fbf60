// The shape drawings that renderSeal dispatches to. Each draws on the
// canvas DC of the geometry only, selects every pen and font through
// selectPen and selectFont, and returns false as soon as one fails.
#pragma once

#include "seal/render_seal.h"

namespace kelvarion::seal {

bool drawRoundSeal(const SealGeometry& geometry);
bool drawTriangleSeal(const SealGeometry& geometry);
bool drawDiamondSeal(const SealGeometry& geometry);
bool drawRectangleSeal(SealShape shape, const SealGeometry& geometry);

}  // namespace kelvarion::seal
