// A signature from its JSON file of strokes (see `kelvarion sign --help`),
// as the segments the library's handwriting canvas draws, and drawn.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "output/image_output.h"

namespace kelvarion::cli {

// Options that override the file's values; empty: the file's.
struct SignatureOverrides {
    std::string width, height, colour, dpi, penWidth;
};

struct SignatureDrawing {
    int32_t width = 0;  // image pixels
    int32_t height = 0;
    uint32_t colour = 0;
    uint32_t dpi = 300;
    std::vector<std::array<int32_t, 5>> segments;  // x1, y1, x2, y2, pen width
};

// UsageError for a bad file or option, OperationError if it cannot be read.
SignatureDrawing readSignature(const std::string& strokesFile, const SignatureOverrides& overrides);

// The ink image, drawn in one pass (the image PrepareWrite and one AddLine
// per segment would leave).
Image drawSignature(const SignatureDrawing& drawing);

// The SVG or PDF document of the same drawing.
std::string signatureDocument(const SignatureDrawing& drawing, bool pdf);

}  // namespace kelvarion::cli
