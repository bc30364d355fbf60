#include "standin/text/outline_filler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvarion::standin {
namespace {

// Largest distance, in pixels, between a curve and the segments replacing it.
constexpr double kFlatness = 0.1;
// Most segments one curve is cut into, whatever its size: a huge glyph then
// costs as much as a small one (and is slightly less round).
constexpr int kMaxCurveSegments = 128;

double distance(double x, double y) { return std::sqrt(x * x + y * y); }

int segmentCount(double deviation) {
    // deviation / n^2 <= kFlatness; the comparison also catches NaN.
    if (!(deviation > kFlatness)) return 1;
    const double n = std::ceil(std::sqrt(deviation / kFlatness));
    return n >= kMaxCurveSegments ? kMaxCurveSegments : static_cast<int>(n);
}

// Rounds a pixel-space coordinate to the first pixel whose centre is at or
// after it, with the value clamped first: converting a huge double to an
// integer would be undefined.
int32_t firstCentreAtOrAfter(double v, int32_t limit) {
    const double high = static_cast<double>(limit) + 1.0;
    const double clamped = v > high ? high : v > -1.0 ? v : -1.0;  // NaN gives -1
    return static_cast<int32_t>(std::ceil(clamped - 0.5));
}

}  // namespace

void OutlineFiller::reset(int32_t width, int32_t height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    edges_.clear();
}

void OutlineFiller::addLine(PointD from, PointD to) {
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
        !std::isfinite(to.y) || from.y == to.y) {
        return;
    }
    // Crossings right of every pixel centre change nothing; crossings left
    // of the bitmap still count for the winding, so those edges stay.
    if (std::min(from.x, to.x) > static_cast<double>(width_)) return;
    int32_t direction = 1;
    if (from.y > to.y) {
        std::swap(from, to);
        direction = -1;
    }
    // Rows whose centre y + 0.5 satisfies yTop <= y + 0.5 < yBottom.
    const int32_t firstRow = std::max(firstCentreAtOrAfter(from.y, height_), 0);
    const int32_t lastRow = std::min(firstCentreAtOrAfter(to.y, height_) - 1, height_ - 1);
    if (firstRow > lastRow) return;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // (centre - from.y) / dy lies in [0, 1], so this never overflows; an
    // edge crossing several rows has dy >= 1 and a finite slope.
    const double xFirst = from.x + dx * ((firstRow + 0.5 - from.y) / dy);
    const double dxdy = lastRow > firstRow ? dx / dy : 0.0;
    edges_.push_back({xFirst, dxdy, 0.0, firstRow, lastRow, direction});
}

bool OutlineFiller::chordSuffices(double xMin, double yMin, double xMax, double yMax) const {
    // No row centre within the curve's box: neither the curve nor its chord
    // crosses one.
    if (firstCentreAtOrAfter(yMin, height_) >= firstCentreAtOrAfter(yMax, height_)) return true;
    // Beside or outside the bitmap, only where a curve crosses each row
    // counts, not exactly where: the chord crosses the same rows the same
    // net number of times.
    return xMax < 0 || xMin > width_ || yMax < 0 || yMin > height_;
}

void OutlineFiller::addQuadratic(PointD a, PointD c, PointD b) {
    if (chordSuffices(std::min({a.x, c.x, b.x}), std::min({a.y, c.y, b.y}),
                      std::max({a.x, c.x, b.x}), std::max({a.y, c.y, b.y}))) {
        addLine(a, b);
        return;
    }
    // P(t) = a + 2t (c - a) + t^2 D strays at most |D| / (4 n^2) from n
    // equal chords; walked by forward differences.
    const PointD d{a.x - 2 * c.x + b.x, a.y - 2 * c.y + b.y};
    const int n = segmentCount(distance(d.x, d.y) / 4);
    const double h = 1.0 / n;
    PointD step{2 * h * (c.x - a.x) + h * h * d.x, 2 * h * (c.y - a.y) + h * h * d.y};
    const PointD bend{2 * h * h * d.x, 2 * h * h * d.y};
    PointD previous = a;
    for (int i = 1; i < n; ++i) {
        const PointD p{previous.x + step.x, previous.y + step.y};
        addLine(previous, p);
        previous = p;
        step.x += bend.x;
        step.y += bend.y;
    }
    addLine(previous, b);
}

void OutlineFiller::addCubic(PointD a, PointD c1, PointD c2, PointD b) {
    if (chordSuffices(std::min({a.x, c1.x, c2.x, b.x}), std::min({a.y, c1.y, c2.y, b.y}),
                      std::max({a.x, c1.x, c2.x, b.x}), std::max({a.y, c1.y, c2.y, b.y}))) {
        addLine(a, b);
        return;
    }
    // A cubic strays at most 3/4 max(|a - 2c1 + c2|, |c1 - 2c2 + b|) / n^2.
    const double d = std::max(distance(a.x - 2 * c1.x + c2.x, a.y - 2 * c1.y + c2.y),
                              distance(c1.x - 2 * c2.x + b.x, c1.y - 2 * c2.y + b.y));
    const int n = segmentCount(0.75 * d);
    PointD previous = a;
    for (int i = 1; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double s = 1 - t;
        const double w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
        const PointD p{w0 * a.x + w1 * c1.x + w2 * c2.x + w3 * b.x,
                       w0 * a.y + w1 * c1.y + w2 * c2.y + w3 * b.y};
        addLine(previous, p);
        previous = p;
    }
    addLine(previous, b);
}

void OutlineFiller::fill(bool evenOdd, const SpanWriter& writer) {
    if (edges_.empty()) return;
    std::sort(edges_.begin(), edges_.end(),
              [](const Edge& l, const Edge& r) { return l.firstRow < r.firstRow; });
    active_.clear();
    std::size_t next = 0;
    int32_t row = edges_.front().firstRow;
    int32_t firstEnd = std::numeric_limits<int32_t>::max();  // lowest lastRow among the active
    while (row < height_) {
        if (row > firstEnd) {
            std::erase_if(active_, [&](uint32_t i) { return edges_[i].lastRow < row; });
            firstEnd = std::numeric_limits<int32_t>::max();
            for (const uint32_t i : active_) firstEnd = std::min(firstEnd, edges_[i].lastRow);
        }
        while (next < edges_.size() && edges_[next].firstRow <= row) {
            firstEnd = std::min(firstEnd, edges_[next].lastRow);
            active_.push_back(static_cast<uint32_t>(next++));
        }
        if (active_.empty()) {
            if (next == edges_.size()) break;
            row = edges_[next].firstRow;
            continue;
        }
        for (const uint32_t i : active_) {
            Edge& e = edges_[i];
            e.x = std::clamp(e.xFirst + (row - e.firstRow) * e.dxdy, -1.0, width_ + 1.0);
        }
        // Kept in order of x from row to row, the active edges are nearly
        // sorted already: insertion sort is close to linear.
        for (std::size_t i = 1; i < active_.size(); ++i) {
            const uint32_t moving = active_[i];
            const double x = edges_[moving].x;
            std::size_t j = i;
            for (; j > 0 && edges_[active_[j - 1]].x > x; --j) active_[j] = active_[j - 1];
            active_[j] = moving;
        }
        int32_t winding = 0;
        double spanStart = 0;
        for (const uint32_t i : active_) {
            const Edge& e = edges_[i];
            const bool wasInside = winding != 0;
            winding = evenOdd ? winding ^ 1 : winding + e.direction;
            const bool inside = winding != 0;
            if (!wasInside && inside) {
                spanStart = e.x;
            } else if (wasInside && !inside) {
                writer.fillRow(row, firstCentreAtOrAfter(spanStart, width_),
                            firstCentreAtOrAfter(e.x, width_));
            }
        }
        // Still inside: the closing crossings lie right of the bitmap and
        // were never stored.
        if (winding != 0) writer.fillRow(row, firstCentreAtOrAfter(spanStart, width_), width_);
        ++row;
    }
    edges_.clear();
}

}  // namespace kelvarion::standin
