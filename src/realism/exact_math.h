// Trigonometry from additions, multiplications, divisions and square roots
// alone. The C library's sin, cos and atan2 may differ in their last bit from
// one machine or library version to the next; these give the same bits
// wherever IEEE double arithmetic is done in double precision without fused
// multiply-adds (the layer is built with -ffp-contract=off), so the same seed
// gives the same pixels and the same label numbers everywhere.
#pragma once

namespace kelvarion::realism {

inline constexpr double kPi = 3.141592653589793;

struct SineCosine {
    double sine;
    double cosine;
};

// sin and cos of an angle in radians, within 2e-16 of the true values for
// |radians| up to 1e6.
SineCosine sineCosine(double radians);

inline SineCosine sineCosineDegrees(double degrees) { return sineCosine(degrees * (kPi / 180.0)); }

// The angle of the vector (x, y) in radians, in [-pi, pi], within 4e-16;
// atan2(0, 0) is 0.
double angleOf(double y, double x);

}  // namespace kelvarion::realism
