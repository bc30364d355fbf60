// Ellipses row by row. The half-width of a row comes from a square root;
// the exact test of a centre, dx^2 ry^2 + dy^2 rx^2 against rx^2 ry^2
// (multiplied out, no division), settles the ends. Centres and radii are
// multiples of 1/2 for the figures GDI calls draw, so for canvases of
// ordinary size these products are exact and a centre on the curve is
// found on it.
#include "standin/raster/ellipse.h"

#include <algorithm>
#include <cmath>

namespace kelvarion::standin {

PixelRun EllipseShape::row(int64_t y, bool withCurve, int64_t limitBegin, int64_t limitEnd) const {
    if (!(rx > 0 && ry > 0)) return {};
    const double dy = static_cast<double>(y) + 0.5 - cy;
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double q = 1.0 - dy * dy / ry2;
    if (!(q >= 0)) return {};
    const double s = rx * std::sqrt(q);
    const double rowTerm = dy * dy * rx2, bound = rx2 * ry2;
    auto covered = [&](int64_t x) {
        const double dx = static_cast<double>(x) + 0.5 - cx;
        const double value = dx * dx * ry2 + rowTerm;
        return withCurve ? value <= bound : value < bound;
    };
    return settleRun(centresWithin(cx - s, cx + s, limitBegin, limitEnd), limitBegin, limitEnd, covered);
}

namespace {

// Rows that may hold a centre of the ellipse, inside the bitmap.
PixelRun rowsOf(const EllipseShape& e, int32_t height) {
    return rowsNear(e.cy - e.ry, e.cy + e.ry, height);
}

// The two pieces of `run` outside `hole` (either may be empty). An empty
// hole leaves the whole run, wherever the hole's empty run begins.
void fillAround(const SpanWriter& writer, int64_t y, PixelRun run, PixelRun hole) {
    if (hole.empty()) {
        writer.fillRowWide(y, run.begin, run.end);
        return;
    }
    writer.fillRowWide(y, run.begin, std::min(run.end, hole.begin));
    writer.fillRowWide(y, std::max(run.begin, hole.end), run.end);
}

}  // namespace

void fillEllipseRing(const SpanWriter& fill, const SpanWriter& pen, const EllipseShape& inner,
                     const EllipseShape& outer) {
    const int32_t width = pen.bitmap().width;
    const PixelRun rows = rowsOf(outer, pen.bitmap().height);
    for (int64_t y = rows.begin; y < rows.end; ++y) {
        // Whatever of the inside the ring does not cover lies strictly
        // inside the inner ellipse, so the white goes only there.
        const PixelRun hole = inner.row(y, false, 0, width);
        fill.fillRowWide(y, hole.begin, hole.end);
        fillAround(pen, y, outer.row(y, true, 0, width), hole);
    }
}

void fillEllipseOutlined(const SpanWriter& fill, const SpanWriter& pen, const EllipseShape& path) {
    // Runs are taken one pixel beyond the bitmap on each side, so that a
    // pixel at the bitmap's edge knows whether its outside neighbour is in
    // the region.
    const int64_t width = pen.bitmap().width;
    const PixelRun rows = rowsOf(path, pen.bitmap().height);
    auto regionRow = [&](int64_t y) { return path.row(y, false, -1, width + 1); };
    PixelRun above = regionRow(rows.begin - 1);
    PixelRun current = regionRow(rows.begin);
    for (int64_t y = rows.begin; y < rows.end; ++y) {
        const PixelRun below = regionRow(y + 1);
        if (!current.empty()) {
            // A pixel is inside the outline when its four neighbours are in
            // the region: away from the row's ends and covered above and below.
            PixelRun interior{current.begin + 1, current.end - 1};
            if (above.empty() || below.empty()) {
                interior = {};
            } else {
                interior.begin = std::max({interior.begin, above.begin, below.begin});
                interior.end = std::min({interior.end, above.end, below.end});
            }
            fill.fillRowWide(y, interior.begin, interior.end);
            fillAround(pen, y, current, interior);
        }
        above = current;
        current = below;
    }
}

}  // namespace kelvarion::standin
