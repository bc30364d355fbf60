// One-pixel lines by integer stepping (Bresenham), clipped before stepping.
//
// The line is walked along its major axis u; step i (0 <= i < n, n the
// major length) lights the pixel at u0 + su * i and v0 + sv * k(i) on the
// minor axis, with k(i) = i * m / n rounded to the nearest integer (m the
// minor length). k has a closed form, so the walk starts directly at the
// first step inside the bitmap and stops after the last: a line millions of
// pixels long costs what its visible part costs. All arithmetic is in 64
// bits unsigned or signed, where no value can overflow: n, m < 2^32.
//
// Measured on GDI under Wine: pens of width 0 and 1 draw these lines, and
// the one-pixel outlines of Rectangle, pixel for pixel (every direction and
// length of the measured table).
#include "standin/raster/hairline.h"

#include <algorithm>
#include <limits>

namespace kelvarion::standin {
namespace {

struct Stepper {
    uint64_t n;      // major length, > 0
    uint64_t m;      // minor length, <= n
    bool tieUpward;  // a tie takes the larger k

    // The minor offset of step i (i < 2^32, so i * m < 2^64).
    int64_t offset(uint64_t i) const {
        const uint64_t p = i * m;
        return static_cast<int64_t>(p / n + roundsUp(p % n));
    }
    // Whether remainder r of p / n rounds the quotient up.
    uint64_t roundsUp(uint64_t r) const { return (tieUpward ? 2 * r >= n : 2 * r > n) ? 1 : 0; }
};

// The first step in [first, last) whose offset reaches `k` (offsets never
// decrease), or `last`.
int64_t firstReaching(const Stepper& s, int64_t first, int64_t last, int64_t k) {
    while (first < last) {
        const int64_t middle = first + (last - first) / 2;
        if (s.offset(static_cast<uint64_t>(middle)) >= k) {
            last = middle;
        } else {
            first = middle + 1;
        }
    }
    return first;
}

// The steps i in [0, n) whose coordinate start + sign * i lies in [0, limit).
void clipSteps(int64_t start, int sign, int64_t limit, int64_t& first, int64_t& last) {
    if (sign > 0) {
        first = std::max(first, -start);
        last = std::min(last, limit - start);
    } else {
        first = std::max(first, start - limit + 1);
        last = std::min(last, start + 1);
    }
}

}  // namespace

void drawHairline(const SpanWriter& writer, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t dx = static_cast<int64_t>(x1) - x0;
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    if (dx == 0 && dy == 0) return;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t u0 = xMajor ? x0 : y0, v0 = xMajor ? y0 : x0;
    const int64_t du = xMajor ? dx : dy, dv = xMajor ? dy : dx;
    const int su = du < 0 ? -1 : 1, sv = dv < 0 ? -1 : 1;
    const int64_t width = writer.bitmap().width, height = writer.bitmap().height;
    const int64_t uLimit = xMajor ? width : height, vLimit = xMajor ? height : width;

    // The diamond convention settles a tie towards the smaller minor
    // coordinate: towards the start when the minor coordinate grows.
    const Stepper s{static_cast<uint64_t>(du < 0 ? -du : du), static_cast<uint64_t>(dv < 0 ? -dv : dv),
                    sv < 0};
    const int64_t n = static_cast<int64_t>(s.n);

    int64_t first = 0, last = n;
    clipSteps(u0, su, uLimit, first, last);
    if (first >= last) return;
    int64_t kFirst = std::numeric_limits<int64_t>::min(), kLast = std::numeric_limits<int64_t>::max();
    clipSteps(v0, sv, vLimit, kFirst, kLast);
    first = firstReaching(s, first, last, kFirst);
    last = firstReaching(s, first, last, kLast);
    if (first >= last) return;

    // Walk the visible steps with the running quotient and remainder of i * m / n.
    uint64_t product = static_cast<uint64_t>(first) * s.m;
    uint64_t quotient = product / s.n, remainder = product % s.n;
    auto minorAt = [&] { return v0 + sv * static_cast<int64_t>(quotient + s.roundsUp(remainder)); };
    auto advance = [&] {
        remainder += s.m;
        if (remainder >= s.n) {
            remainder -= s.n;
            ++quotient;
        }
    };

    if (!xMajor) {
        for (int64_t i = first; i < last; ++i, advance()) {
            const int64_t x = minorAt();
            writer.fillRowWide(u0 + su * i, x, x + 1);
        }
        return;
    }
    // An x-major line is a run of pixels per row.
    int64_t runStart = first;
    int64_t runRow = minorAt();
    for (int64_t i = first; i < last; ++i, advance()) {
        const int64_t row = minorAt();
        if (row == runRow) continue;
        const int64_t a = u0 + su * runStart, b = u0 + su * (i - 1);
        writer.fillRowWide(runRow, std::min(a, b), std::max(a, b) + 1);
        runStart = i;
        runRow = row;
    }
    const int64_t a = u0 + su * runStart, b = u0 + su * (last - 1);
    writer.fillRowWide(runRow, std::min(a, b), std::max(a, b) + 1);
}

}  // namespace kelvarion::standin
