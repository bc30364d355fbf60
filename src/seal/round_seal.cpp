#include "seal/shapes.h"

namespace kelvarion::seal {

bool drawRoundSeal(const SealGeometry&) { return true; }

}  // namespace kelvarion::seal
