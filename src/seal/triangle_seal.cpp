#include "seal/shapes.h"

namespace kelvarion::seal {

bool drawTriangleSeal(const SealGeometry&) { return true; }

}  // namespace kelvarion::seal
