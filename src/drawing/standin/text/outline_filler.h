// Scan conversion of glyph outlines: which pixels of a bitmap lie inside a
// closed path. A pixel is inside when its centre is (left and top edges
// included, right and bottom excluded), by the nonzero or the even-odd rule;
// nothing is anti-aliased.
//
// Paths arrive in device pixels as doubles and only the rows of the bitmap
// are visited, so a glyph far larger than the bitmap costs no memory beyond
// its outline: curves are flattened into a bounded number of segments, and
// segments that cannot touch the bitmap are dropped or replaced by their
// chord before anything is stored.
//
//     OutlineFiller filler;
//     filler.reset(bitmap.width, bitmap.height);
//     filler.addLine({1, 1}, {9, 1}); ...      // closed contours, any order
//     filler.fill(false, SpanWriter(bitmap, colour));
#pragma once

#include <cstdint>
#include <vector>

#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

struct PointD {
    double x = 0;
    double y = 0;
};

class OutlineFiller {
public:
    // Forgets the previous path and clips the next one to
    // [0, width) x [0, height).
    void reset(int32_t width, int32_t height);

    void addLine(PointD from, PointD to);
    void addQuadratic(PointD from, PointD control, PointD to);
    void addCubic(PointD from, PointD control1, PointD control2, PointD to);

    // Writes every run of inside pixels, then forgets the path.
    void fill(bool evenOdd, const SpanWriter& writer);

private:
    struct Edge {
        double xFirst;  // where the edge crosses the centre line of firstRow
        double dxdy;    // and how far it moves per row
        double x;       // where it crosses the row being filled
        int32_t firstRow, lastRow;
        int32_t direction;  // +1 downwards, -1 upwards
    };

    // True when a curve with this bounding box cannot change any pixel other
    // than through its chord (it lies entirely beside, above or below the
    // bitmap).
    bool chordSuffices(double xMin, double yMin, double xMax, double yMax) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<Edge> edges_;
    std::vector<uint32_t> active_;  // edges crossing the current row, by x
};

}  // namespace kelvarion::standin
