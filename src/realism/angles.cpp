#include "realism/angles.h"

#include <cmath>

#include "base/deterministic_math.h"

namespace kelvarion::realism {

SineCosine sineCosine(double radians) { return {math::sin(radians), math::cos(radians)}; }

double angleOf(double y, double x) {
    if (x == 0.0 && y == 0.0) return 0.0;
    // The arc tangent of the smaller over the larger, then turned into its
    // quadrant.
    const double ax = std::fabs(x), ay = std::fabs(y);
    double angle = ay > ax ? kPi / 2 - math::atan(ax / ay) : math::atan(ay / ax);
    if (x < 0.0) angle = kPi - angle;
    return y < 0.0 ? -angle : angle;
}

}  // namespace kelvarion::realism
