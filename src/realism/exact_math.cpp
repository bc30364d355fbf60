#include "realism/exact_math.h"

#include <cmath>

namespace kelvarion::realism {
namespace {

// Taylor polynomials, exact to the last bit on [-pi/4, pi/4] (the first
// omitted terms are below 1e-17 there).
double sinePolynomial(double x) {
    const double x2 = x * x;
    double sum = 1.0 / 355687428096000.0;  // 1/17!
    sum = sum * x2 - 1.0 / 1307674368000.0;
    sum = sum * x2 + 1.0 / 6227020800.0;
    sum = sum * x2 - 1.0 / 39916800.0;
    sum = sum * x2 + 1.0 / 362880.0;
    sum = sum * x2 - 1.0 / 5040.0;
    sum = sum * x2 + 1.0 / 120.0;
    sum = sum * x2 - 1.0 / 6.0;
    return x + x * x2 * sum;
}

double cosinePolynomial(double x) {
    const double x2 = x * x;
    double sum = 1.0 / 6402373705728000.0;  // 1/18!
    sum = sum * x2 - 1.0 / 20922789888000.0;
    sum = sum * x2 + 1.0 / 87178291200.0;
    sum = sum * x2 - 1.0 / 479001600.0;
    sum = sum * x2 + 1.0 / 3628800.0;
    sum = sum * x2 - 1.0 / 40320.0;
    sum = sum * x2 + 1.0 / 720.0;
    sum = sum * x2 - 1.0 / 24.0;
    sum = sum * x2 + 0.5;
    return 1.0 - x2 * sum;
}

// atan on [-0.42, 0.42] by its series t - t^3/3 + t^5/5 - ..., summed from
// the smallest term (each term is at most 0.17 of the one before).
double arcTangentSeries(double t) {
    const double t2 = t * t;
    double sum = 0.0;
    for (int k = 41; k >= 3; k -= 2) {
        const double term = (k % 4 == 3 ? -1.0 : 1.0) / k;
        sum = (sum + term) * t2;
    }
    return t + t * sum;
}

}  // namespace

SineCosine sineCosine(double radians) {
    // Reduced to [-pi/4, pi/4] and an octant, with pi/2 in two parts so that
    // the reduction keeps 2^-60 of the angle.
    constexpr double kHalfPiHigh = 1.570796325802803;    // 27 significant bits: quadrant * it is exact
    constexpr double kHalfPiLow = 9.920935796805404e-10;  // pi/2 - kHalfPiHigh
    const double quadrant = std::floor(radians * (2.0 / kPi) + 0.5);
    const double x = (radians - quadrant * kHalfPiHigh) - quadrant * kHalfPiLow;
    const double s = sinePolynomial(x);
    const double c = cosinePolynomial(x);
    const auto q = static_cast<long long>(quadrant) & 3;
    switch (q) {
        case 0: return {s, c};
        case 1: return {c, -s};
        case 2: return {-s, -c};
        default: return {-c, s};
    }
}

double angleOf(double y, double x) {
    if (x == 0.0 && y == 0.0) return 0.0;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    // atan of the smaller over the larger, in [0, 1], then reduced below
    // tan(pi/8) by atan(r) = pi/4 + atan((r - 1) / (r + 1)).
    const bool swapped = ay > ax;
    const double r = swapped ? ax / ay : ay / ax;
    double angle;
    if (r > 0.41421356237309503) {
        angle = kPi / 4.0 + arcTangentSeries((r - 1.0) / (r + 1.0));
    } else {
        angle = arcTangentSeries(r);
    }
    if (swapped) angle = kPi / 2.0 - angle;
    if (x < 0.0) angle = kPi - angle;
    return y < 0.0 ? -angle : angle;
}

}  // namespace kelvarion::realism
