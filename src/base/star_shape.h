// The five-pointed star of official round seals, as the runs of pixels it
// covers in a side x side square: point up, its outer points on the
// square's inscribed circle. A pixel is ink when its centre lies inside the
// outline (even-odd), scanned a row at a time. Every bitmap of the star,
// whoever draws it, comes from here, so all of them are the same pixels.
//
//     forEachStarRun(side, [&](int32_t y, int32_t first, int32_t last) { ... });
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/deterministic_math.h"

namespace kelvarion {

// The star's ten corners in a square of `side` pixels, outer and inner by
// turns from the top point: its outer points on the square's inscribed
// circle, its inner corners where the lines between outer points cross.
inline void starCorners(double side, double vx[10], double vy[10]) {
    constexpr double kPi = 3.14159265358979323846;
    const double centre = side / 2.0;
    const double outer = side / 2.0;
    const double inner = outer * math::sin(kPi / 10) / math::sin(3 * kPi / 10);
    for (int k = 0; k < 10; ++k) {
        const double angle = -kPi / 2 + k * kPi / 5;
        const double radius = k % 2 == 0 ? outer : inner;
        vx[k] = centre + radius * math::cos(angle);
        vy[k] = centre + radius * math::sin(angle);
    }
}

// Calls run(y, first, last) for each row y from 0 to side - 1 and each run
// of ink pixels first <= x < last on it, left to right.
template <typename Run>
void forEachStarRun(int32_t side, Run run) {
    double vx[10], vy[10];
    starCorners(side, vx, vy);
    for (int32_t y = 0; y < side; ++y) {
        const double yc = y + 0.5;
        double crossings[10];
        int n = 0;
        for (int k = 0; k < 10; ++k) {
            const int j = (k + 1) % 10;
            if ((vy[k] <= yc && yc < vy[j]) || (vy[j] <= yc && yc < vy[k])) {
                crossings[n++] = vx[k] + (yc - vy[k]) * (vx[j] - vx[k]) / (vy[j] - vy[k]);
            }
        }
        for (int i = 1; i < n; ++i) {  // at most ten: insertion sort
            for (int j = i; j > 0 && crossings[j - 1] > crossings[j]; --j) std::swap(crossings[j - 1], crossings[j]);
        }
        for (int i = 0; i + 1 < n; i += 2) {
            const auto first = static_cast<int32_t>(std::ceil(crossings[i] - 0.5));
            const auto last = static_cast<int32_t>(std::ceil(crossings[i + 1] - 0.5));  // exclusive
            run(y, first, last);
        }
    }
}

}  // namespace kelvarion
