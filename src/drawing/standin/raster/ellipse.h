// Axis-aligned ellipses, row by row: the fill of Ellipse, the ring a wide
// pen strokes around it, and the one-pixel outline.
#pragma once

#include <cstdint>

#include "standin/raster/coverage.h"
#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

// Centre and radii in continuous coordinates (pixel (x, y) spans x ... x + 1).
struct EllipseShape {
    double cx, cy;
    double rx, ry;

    // The pixels of row y whose centres lie strictly inside the ellipse, or,
    // when `withCurve`, inside or on it; limited to [limitBegin, limitEnd).
    // An ellipse with a radius <= 0 covers nothing.
    PixelRun row(int64_t y, bool withCurve, int64_t limitBegin, int64_t limitEnd) const;
};

// Paints with `pen` the centres between the ellipses `inner` and `outer`,
// both curves included, and with `fill` the centres strictly inside
// `inner`: the fill and stroke of an Ellipse with a wide pen, whose inside
// the ring covers up to the inner curve. Each pixel is written once.
void fillEllipseRing(const SpanWriter& fill, const SpanWriter& pen, const EllipseShape& inner,
                     const EllipseShape& outer);

// Paints the centres strictly inside `path`, its boundary pixels (those
// with a neighbour left, right, above or below outside the region) with
// `pen` and the rest with `fill`: an Ellipse with a one-pixel pen.
void fillEllipseOutlined(const SpanWriter& fill, const SpanWriter& pen, const EllipseShape& path);

}  // namespace kelvarion::standin
