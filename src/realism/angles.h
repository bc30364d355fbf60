// Angles for the stage and its labels, through the library's own
// trigonometry (base/deterministic_math.h): the same bits on every machine,
// so the same seed gives the same pixels and label numbers everywhere. Each
// call costs about half a microsecond: nothing per pixel or per step of a
// stroke goes through here.
#pragma once

namespace kelvarion::realism {

inline constexpr double kPi = 3.141592653589793;

struct SineCosine {
    double sine;
    double cosine;
};

SineCosine sineCosine(double radians);

inline SineCosine sineCosineDegrees(double degrees) { return sineCosine(degrees * (kPi / 180.0)); }

// The angle of the vector (x, y) in radians, in [-pi, pi]; angleOf(0, 0) is 0.
double angleOf(double y, double x);

}  // namespace kelvarion::realism
