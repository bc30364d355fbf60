// The library's own tangent, arc tangent, sine, cosine and square root: the same
// bits for the same argument on every build and in every host.
//
// The C runtimes differ: glibc's tan is not msvcrt's, and msvcrt computes
// on the x87 unit in whatever precision the calling thread set (53 bits in
// VB6, MSVC and .NET hosts, 24 in Direct3D hosts, 64 in MinGW programs), so
// a seal's characters would move with the host. These functions use IEEE
// double arithmetic only (additions, multiplications, divisions and square
// roots, each correctly rounded in SSE2 and on every other IEEE platform),
// evaluated in double-double (about 104 bits) and rounded once at the end:
// the result is the correctly rounded value except when the exact one lies
// within about 2^-100 of a halfway point, so it agrees with a correctly
// rounding C library as well. Build them without contraction into fused
// multiply-adds (-ffp-contract=off), which would change the bits.
#pragma once

namespace kelvarion::math {

double tan(double x);
double atan(double x);
double sin(double x);
double cos(double x);
// sqrtsd: IEEE's correctly rounded square root, never a library call.
double sqrt(double x);

}  // namespace kelvarion::math
