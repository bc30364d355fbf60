// What the triangle and the diamond share: the outlined centre box. It
// selects its own pen through selectPen and returns false when it cannot be
// made. (Texts are placed and drawn by seal/layout.h.)
#pragma once

#include <cstdint>

#include "seal/render_seal.h"

namespace kelvarion::seal {

// The box whose stroke's outer edge spans barWidth x barHeight around
// (cx, centreY), in a pen of barPenWidth; drawn only when barWidth is not
// 0.0 in millimetres. Its white inside erases what lies under it.
bool drawCentreBox(const SealGeometry& g, int32_t cx, int32_t centreY);

}  // namespace kelvarion::seal
