#include "document/raster/tiff_file.h"

#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

void stampTiff(StampJob&, const InputDocument& input) {
    badDocument(input.name() + " is a TIFF image, which cannot be stamped yet");
}

}  // namespace kelvarion::document
