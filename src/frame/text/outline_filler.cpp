#include "frame/text/outline_filler.h"

#include <algorithm>
#include <cmath>

namespace kelvarion::gdi {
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
    const double clamped = std::clamp(v, -1.0, static_cast<double>(limit) + 1.0);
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
    edges_.push_back({from.x, from.y, to.x - from.x, to.y - from.y, firstRow, lastRow, direction});
}

bool OutlineFiller::chordSuffices(double xMin, double yMin, double xMax, double yMax) const {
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
    // A quadratic strays at most |a - 2c + b| / (4 n^2) from n equal chords.
    const int n = segmentCount(distance(a.x - 2 * c.x + b.x, a.y - 2 * c.y + b.y) / 4);
    PointD previous = a;
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double s = 1 - t;
        const PointD p = i == n ? b
                                : PointD{s * s * a.x + 2 * s * t * c.x + t * t * b.x,
                                         s * s * a.y + 2 * s * t * c.y + t * t * b.y};
        addLine(previous, p);
        previous = p;
    }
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
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double s = 1 - t;
        const double w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
        const PointD p = i == n ? b
                                : PointD{w0 * a.x + w1 * c1.x + w2 * c2.x + w3 * b.x,
                                         w0 * a.y + w1 * c1.y + w2 * c2.y + w3 * b.y};
        addLine(previous, p);
        previous = p;
    }
}

void OutlineFiller::fill(bool evenOdd, const SpanWriter& writer) {
    if (edges_.empty()) return;
    std::sort(edges_.begin(), edges_.end(),
              [](const Edge& l, const Edge& r) { return l.firstRow < r.firstRow; });
    active_.clear();
    std::size_t next = 0;
    int32_t row = edges_.front().firstRow;
    while (row < height_) {
        while (next < edges_.size() && edges_[next].firstRow <= row) {
            active_.push_back(static_cast<uint32_t>(next++));
        }
        std::erase_if(active_, [&](uint32_t i) { return edges_[i].lastRow < row; });
        if (active_.empty()) {
            if (next == edges_.size()) break;
            row = edges_[next].firstRow;
            continue;
        }
        const double centre = row + 0.5;
        crossings_.clear();
        for (const uint32_t i : active_) {
            const Edge& e = edges_[i];
            // (centre - yTop) / dy lies in [0, 1], so this never overflows.
            const double x = e.xTop + e.dx * ((centre - e.yTop) / e.dy);
            crossings_.emplace_back(std::clamp(x, -1.0, width_ + 1.0), e.direction);
        }
        std::sort(crossings_.begin(), crossings_.end(),
                  [](const auto& l, const auto& r) { return l.first < r.first; });
        int32_t winding = 0;
        double spanStart = 0;
        for (const auto& [x, direction] : crossings_) {
            const bool wasInside = winding != 0;
            winding = evenOdd ? winding ^ 1 : winding + direction;
            const bool inside = winding != 0;
            if (!wasInside && inside) {
                spanStart = x;
            } else if (wasInside && !inside) {
                writer.fill(row, firstCentreAtOrAfter(spanStart, width_),
                            firstCentreAtOrAfter(x, width_));
            }
        }
        // Still inside: the closing crossings lie right of the bitmap and
        // were never stored.
        if (winding != 0) writer.fill(row, firstCentreAtOrAfter(spanStart, width_), width_);
        ++row;
    }
    edges_.clear();
}

}  // namespace kelvarion::gdi
