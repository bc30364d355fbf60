// Which pixels of a row a shape covers.
//
// The geometry of a stroke or a figure gives, per row, an analytic interval
// of pixel-centre positions (from a square root); the shape's own rule
// ("the centre lies within w / 2 of the path", "strictly inside the
// ellipse") decides the pixels. `centresWithin` turns the interval into a
// run of pixels, clipped to given limits; `settleRun` then checks the run's
// ends against the rule, so that a tie the square root rounded the wrong way
// still follows the rule exactly. Nothing here writes pixels: the runs go to
// a SpanWriter.
//
//     PixelRun run = centresWithin(cx - s, cx + s, 0, width);
//     run = settleRun(run, 0, width, [&](int64_t x) { return inside(x + 0.5); });
//     writer.fillRow(y, run);
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelvarion::standin {

// Pixels begin <= x < end of one row (or rows begin <= y < end).
struct PixelRun {
    int64_t begin = 0;
    int64_t end = 0;
    bool empty() const { return begin >= end; }
};

// The pixels whose centres x + 0.5 lie in [lo, hi], limited to
// [limitBegin, limitEnd). The interval is clamped in floating point before
// it is converted, because the coordinates it comes from may be huge (or
// the interval infinite). When no centre lies in the interval the run is
// empty and begins next to it; a NaN bound gives an empty run at 0.
inline PixelRun centresWithin(double lo, double hi, int64_t limitBegin, int64_t limitEnd) {
    if (!(lo <= hi) || limitBegin >= limitEnd) return {};
    const double first = std::ceil(
        std::clamp(lo - 0.5, static_cast<double>(limitBegin), static_cast<double>(limitEnd)));
    const double last = std::floor(std::clamp(hi - 0.5, static_cast<double>(limitBegin) - 1.0,
                                              static_cast<double>(limitEnd) - 1.0));
    if (first > last) return {static_cast<int64_t>(first), static_cast<int64_t>(first)};
    return {static_cast<int64_t>(first), static_cast<int64_t>(last) + 1};
}

// Moves the ends of an estimated run until they follow `covered(x)`, the
// exact rule for pixel x, within [limitBegin, limitEnd). The covered pixels
// of a row of a convex shape are one run, and the estimate is off by at
// most a pixel at a tie, so each end moves at most two steps: a wrong
// estimate can never turn into a long walk. An empty estimate is checked at
// the two pixels beside the place it begins, so that a shape touching a row
// in a single centre keeps that pixel.
template <typename Covered>
PixelRun settleRun(PixelRun run, int64_t limitBegin, int64_t limitEnd, Covered covered) {
    int64_t begin = run.begin;
    int64_t end = run.end;
    if (begin >= end) {
        auto candidate = [&](int64_t x) { return x >= limitBegin && x < limitEnd && covered(x); };
        if (candidate(begin)) {
            end = begin + 1;
        } else if (candidate(begin - 1)) {
            end = begin--;
        } else {
            return {};
        }
    }
    for (int step = 0; step < 2 && begin < end && !covered(begin); ++step) ++begin;
    for (int step = 0; step < 2 && end > begin && !covered(end - 1); ++step) --end;
    if (begin >= end) return {};
    for (int step = 0; step < 2 && begin > limitBegin && covered(begin - 1); ++step) --begin;
    for (int step = 0; step < 2 && end < limitEnd && covered(end); ++step) ++end;
    return {begin, end};
}

// The rows whose centres may lie in [top, bottom], with a row to spare on
// each side for ties, limited to [0, height).
inline PixelRun rowsNear(double top, double bottom, int32_t height) {
    return centresWithin(top - 1.0, bottom + 1.0, 0, height);
}

}  // namespace kelvarion::standin
