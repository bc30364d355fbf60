// Whether a stamped PDF shows its stamps, as a reader that is not ours
// renders them: poppler draws each probed page where the mark lies, and
// most of the mark's solid ink must come out as ink: at least as dark as
// the mark on paper (nothing lighter over it) and not lost in black. What a
// page can do to a mark painted last in its content, or put on it as an
// annotation (an annotation drawn above it, a state that moves or clips it,
// a dark picture that a multiplied ink cannot darken), is seen here as a
// reader's user would see it.
//
//     std::vector<InkProbe> probes{{page, centre, w, h, rotation, 0, seenWidth}};
//     checkVisibleInk(bytes, probes, ink, opacity, false, "\"in.pdf\"", "seal");
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/placement.h"
#include "document/stamp_job.h"

namespace kelvarion::document {

// How many pixels across the mark each probe renders.
inline constexpr double kInkProbePixels = 200;

// Where a mark lies on a page, in the page's user units as it is seen (x
// right, y down from the top left of its visible box).
struct InkProbe {
    int32_t position = 0;  // the page, 1-based
    SeenPoint centre{};
    double width = 0, height = 0;  // the mark's box, unturned
    double rotation = 0;           // degrees, counter-clockwise as seen
    double slice = 0;              // across pages: the width of the strip at the right edge that is this page's; 0: all of it
    double pageWidth = 0;          // the page's seen width
};

// Renders each probe's page of `document` (the whole stamped file) with
// poppler; StampError (bad argument, field "x", or "y" across pages) naming
// the page when less than half of the mark's solid ink shows in its colour
// there (under something lighter, or over black). `ink` is the mark's ink image (any resolution: it is sampled by
// position), `colour` its COLORREF. Marks too light to tell from paper
// (nearly transparent, or nearly white) are not checked.
void checkVisibleInk(std::string_view document, const std::vector<InkProbe>& probes, const InkMark& ink, double opacity,
                     bool across, const std::string& name, const std::string& markName);

}  // namespace kelvarion::document
