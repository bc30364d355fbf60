#include "seal/shapes.h"

namespace kelvarion::seal {

bool drawDiamondSeal(const SealGeometry&) { return true; }

}  // namespace kelvarion::seal
