// Capsules row by row. On a horizontal line the capsule is one interval
// (it is convex): the union of what the two end discs and the swept band
// leave of the line, each found with a square root or a division. The
// exact test of a centre then settles the two ends of the run. Distances
// are compared squared and multiplied out (no division), so that with
// coordinates of ordinary size a centre exactly at the radius is found at
// the radius and counts as inside.
#include "standin/raster/capsule.h"

#include <algorithm>
#include <cmath>

namespace kelvarion::standin {

bool Capsule::contains(double px, double py) const {
    const double dx = bx - ax, dy = by - ay;
    const double ux = px - ax, uy = py - ay;
    const double r2 = radius * radius;
    const double along = ux * dx + uy * dy;
    if (along <= 0) return ux * ux + uy * uy <= r2;
    const double length2 = dx * dx + dy * dy;
    if (along >= length2) {
        const double vx = px - bx, vy = py - by;
        return vx * vx + vy * vy <= r2;
    }
    const double across = ux * dy - uy * dx;
    return across * across <= r2 * length2;
}

PixelRun Capsule::row(int64_t y, int32_t width) const {
    const double yc = static_cast<double>(y) + 0.5;
    double lo = INFINITY, hi = -INFINITY;
    auto include = [&](double a, double b) {
        if (!(a <= b)) return;
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    };
    auto disc = [&](double cx, double cy) {
        const double d = yc - cy;
        const double q = radius * radius - d * d;
        if (q < 0) return;
        const double s = std::sqrt(q);
        include(cx - s, cx + s);
    };
    disc(ax, ay);
    disc(bx, by);

    // The band between the two discs: points whose projection falls on the
    // segment and whose distance from its line is at most the radius.
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    const double v = yc - ay;
    if (length2 > 0) {
        if (dy == 0) {
            if (std::fabs(v) <= radius) include(std::min(ax, bx), std::max(ax, bx));
        } else {
            const double reach = radius * std::sqrt(length2);
            double bandLo = ax + (v * dx - reach) / dy, bandHi = ax + (v * dx + reach) / dy;
            if (bandLo > bandHi) std::swap(bandLo, bandHi);
            if (dx == 0) {
                const double along = v * dy;
                if (along >= 0 && along <= length2) include(bandLo, bandHi);
            } else {
                double slabLo = ax - v * dy / dx, slabHi = ax + (length2 - v * dy) / dx;
                if (slabLo > slabHi) std::swap(slabLo, slabHi);
                include(std::max(bandLo, slabLo), std::min(bandHi, slabHi));
            }
        }
    }
    const PixelRun estimate = centresWithin(lo, hi, 0, width);
    return settleRun(estimate, 0, width,
                     [&](int64_t x) { return contains(static_cast<double>(x) + 0.5, yc); });
}

void fillCapsule(const SpanWriter& writer, const Capsule& capsule) {
    const PixelRun rows = rowsNear(std::min(capsule.ay, capsule.by) - capsule.radius,
                                   std::max(capsule.ay, capsule.by) + capsule.radius,
                                   writer.bitmap().height);
    const int32_t width = writer.bitmap().width;
    for (int64_t y = rows.begin; y < rows.end; ++y) {
        const PixelRun run = capsule.row(y, width);
        writer.fillRowWide(y, run.begin, run.end);
    }
}

}  // namespace kelvarion::standin
