// Wide strokes: the pixels whose centres lie within a radius of a segment
// (a capsule: the segment swept by a disc, so its ends are round). A wide
// pen's line is one capsule, a polyline the union of its capsules, and the
// outline of a wide-pen rectangle the union of four.
#pragma once

#include <cstdint>

#include "standin/raster/coverage.h"
#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

// Segment from (ax, ay) to (bx, by) in continuous coordinates, where pixel
// (x, y) spans x ... x + 1 and y ... y + 1; a radius >= 0.
struct Capsule {
    double ax, ay, bx, by;
    double radius;

    // Whether the point (px, py) lies within the radius of the segment.
    bool contains(double px, double py) const;
    // The pixels of row y whose centres the capsule contains, limited to
    // [0, width).
    PixelRun row(int64_t y, int32_t width) const;
};

// Paints every pixel of the bitmap whose centre the capsule contains; only
// the rows and columns inside the bitmap are visited.
void fillCapsule(const SpanWriter& writer, const Capsule& capsule);

}  // namespace kelvarion::standin
