#include "seal/shapes.h"

namespace kelvarion::seal {

bool drawRectangleSeal(SealShape, const SealGeometry&) { return true; }

}  // namespace kelvarion::seal
