// Integer arithmetic of the seal geometry, as the 32-bit x86 code it mirrors
// computes it, without undefined behaviour in C++.
#pragma once

#include <cstdint>
#include <limits>

namespace kelvarion {

// Truncation toward zero of a double to a 32-bit integer, as cvttsd2si
// does: NaN, infinities and values outside the 32-bit range give INT32_MIN.
constexpr int32_t truncToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Sums and differences wrap modulo 2^32.
constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t wrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Halving of a size: a logical shift right by one of its unsigned value.
constexpr int32_t half(int32_t size) {
    return static_cast<int32_t>(static_cast<uint32_t>(size) >> 1);
}

// A size taken as an unsigned number in floating point.
constexpr double asUnsigned(int32_t size) { return static_cast<double>(static_cast<uint32_t>(size)); }

}  // namespace kelvarion
