// Stamping a PNG or JPEG image: the seal's ink image, drawn by the library
// at the image's own resolution (its pHYs or JFIF density, or --dpi), turned
// and blended into the pixels as multiply with the opacity, so that what is
// under it shows through. PNG through libpng, JPEG through libjpeg-turbo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image_output.h"
#include "placement.h"

namespace kelvarion::cli {

enum class RasterKind { Png, Jpeg };

// The kind the first bytes of a file show; false when neither.
bool rasterKindOf(const std::string& head, RasterKind& kind);

struct ImageStamp {
    std::string input;
    std::string output;
    RasterKind kind = RasterKind::Png;
    double dpi = 0;  // --dpi, or 0: the image's own
    Placement placement;
    // Draws the ink image at a resolution (dots per inch, 1 to 2400).
    std::function<InkImage(uint32_t dpi)> draw;
};

// UsageError for an image that cannot be read or has no resolution (and no
// --dpi), or a seal centre off it; OperationError when the output cannot
// be written.
void stampImage(const ImageStamp& stamp);

}  // namespace kelvarion::cli
