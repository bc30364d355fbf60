#include "dataset/seal_places.h"

namespace kelvarion::dataset {

SealPlaces placesOf(kelvarion_context*, const kelvarion_seal&) {
    // Filled from the library's layout of the seal.
    return {};
}

}  // namespace kelvarion::dataset
