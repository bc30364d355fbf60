// The outline of a round or oval seal found in its ink: the outer edge of
// the border as an ellipse, the border's width and a second, inner border.
#pragma once

#include <optional>

#include "conformance/ink_view.h"

namespace kelvarion::conformance {

// Lengths in pixels of the image; (cx, cy) is the centre, pixel (i, j)
// covering [i, i + 1) x [j, j + 1).
struct Outline {
    double cx = 0;
    double cy = 0;
    double a = 0;  // half the outer width
    double b = 0;  // half the outer height
    double border = 0;
    bool hasInnerBorder = false;
    double innerGap = 0;    // from the border's inner edge to the inner border
    double innerWidth = 0;  // of the inner border

    // How far inside the outer edge the innermost border ends.
    double ringDepth() const { return border + (hasInnerBorder ? innerGap + innerWidth : 0); }
};

// The outline, or none when the ink has no elliptical border around it: an
// empty image, a mark without a closed border, a filled shape, a border
// broken over more than a tenth of its length.
std::optional<Outline> findOutline(const InkView& image);

}  // namespace kelvarion::conformance
