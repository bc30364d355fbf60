// Ellipses as GDI draws them: the one-pixel outline of Ellipse (l, t, r, b)
// and the ring a wide pen strokes along it, row by row.
#pragma once

#include <cstdint>
#include <vector>

#include "standin/raster/coverage.h"
#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

// An ellipse in continuous coordinates (pixel (x, y) spans x ... x + 1).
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
// `inner`. Used for the pens and boxes GDI was not measured with (see
// fillEllipseRing).
void fillEllipseBand(const SpanWriter& fill, const SpanWriter& pen, const EllipseShape& inner,
                     const EllipseShape& outer);

// The pixels of Ellipse (l, t, r, b) drawn with a one-pixel pen, for a box
// at least two pixels wide and high (right > left + 1, bottom > top + 1).
// The curve runs through pixel indices: its centre is ((l + r - 1) / 2,
// (t + b - 1) / 2), its radii ((r - 1 - l) / 2, (b - 1 - t) / 2), so that it
// reaches columns l and r - 1 and rows t and b - 1. Every column gets the
// pixel nearest the curve above and below the centre, every row the pixel
// nearest it left and right of the centre; where the curve passes exactly
// halfway between two pixels, the one nearer the centre.
class EllipsePath {
public:
    // The outline of the box, to be asked for the rows firstRow ... lastRow
    // (others are computed on demand, more slowly).
    EllipsePath(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t firstRow, int64_t lastRow);

    // The outline's pixels on row y (top <= y < bottom): a run on the left
    // and its mirror image on the right, which may meet or overlap (then
    // they are one run). Both ends are included.
    struct Runs {
        int64_t leftBegin, leftEnd, rightBegin, rightEnd;
    };
    Runs row(int64_t y) const;

    int64_t top() const { return t_; }
    int64_t bottom() const { return b_; }

private:
    // The row of the pixel of column x (left <= x <= the centre) nearest the
    // curve above the centre.
    int64_t topRow(int64_t x) const;
    // The column of the pixel of row y nearest the curve left of the centre.
    int64_t leftColumn(int64_t y) const;
    // The first column left of the centre (or middle + 1) whose upper pixel
    // lies on row `value` or above, searched from `from`.
    int64_t firstAtMost(int64_t value, int64_t from) const;
    // The columns left of the centre whose upper pixel lies on row v, as a
    // run (empty when none).
    PixelRun columnsAt(int64_t v) const;

    int64_t l_, t_, b_;
    int64_t kx_, ky_;  // twice the centre: l + r - 1, t + b - 1
    int64_t a2_, b2_;  // twice the radii: r - 1 - l, b - 1 - t (both >= 1)
    int64_t middle_;   // the last column left of (or on) the centre
    // Rows first_ ... first_ + size - 1, worked out in advance: the left
    // column, and the run of columns whose upper or lower pixel is on it.
    int64_t first_ = 0;
    std::vector<int64_t> left_;
    std::vector<PixelRun> columns_;
    bool columnsKnown_ = false;
};

// Ellipse (l, t, r, b) with a one-pixel pen: the outline's pixels with
// `pen`, the pixels between its runs with `fill`. The box is at least two
// pixels wide and high.
void fillEllipseOutlined(const SpanWriter& fill, const SpanWriter& pen, const EllipsePath& path);

// Ellipse (l, t, r, b) with a pen of width w (2 ... kMaxRingPen): the ring a
// wide pen strokes along the outline with `pen` (ellipse.cpp says how), the
// pixels inside it with `fill`.
inline constexpr int32_t kMaxRingPen = 1024;
void fillEllipseRing(const SpanWriter& fill, const SpanWriter& pen, int64_t left, int64_t top, int64_t right,
                     int64_t bottom, int32_t penWidth);

}  // namespace kelvarion::standin
