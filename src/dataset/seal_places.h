// Where the library draws a seal's characters and its outline, as the
// labels need them: from the library's own layout of the seal.
#pragma once

#include "dataset/labels.h"
#include <memory>

#include "kelvarion_seal.h"

namespace kelvarion::dataset {

// The texts (each character's cell, its centre and turn) and the outline of
// a seal, in its picture's pixel coordinates. Throws std::runtime_error
// with the library's message when it has none.
SealPlaces placesOf(kelvarion_context* context, const kelvarion_seal& seal);

}  // namespace kelvarion::dataset
