/*
 * Checks tan, atan, sin, cos and sqrt from deterministic_math.h: the first four bit for bit
 * against a fixed table, all five on special values such as signed zeros, infinities, NaN or a
 * negative root, and, outside Windows, the first four against the C library over random arguments.
 * The tests sit inside kelvarion::math, so an unqualified tan is looked up there first, while
 * std::tan is the C library's. Exact checks go through bitsOf; the random comparison accepts a
 * neighbouring double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "base/deterministic_math.h"

namespace kelvarion::math {
namespace {

// Comparing patterns is stricter than ==, which takes 0.0 and -0.0 as equal. The copy through
// memcpy reads the bits without breaking the aliasing rules that a pointer cast would.
uint64_t bitsOf(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The correctly rounded values, computed with 500-bit arithmetic: the
// quarter turn of the seal geometry (1.570796326794895), pi/4 on both sides,
// the angles of arc layouts, multiples of pi/2 seen from nearby, and
// arguments that need the whole of 2/pi to reduce.
struct Expected {
    // Rows are filled by position, so a change to this order must be made in every row of the
    // table too.
    double x, tan, atan, sin, cos;
};
// Hexadecimal literals fix every bit, and the decimals at the row ends are only for reading.
// Single bits matter most near pi/2: the arguments ending in d11 and d18 lie seven last-place
// units apart, yet their tangents, about 2^49 and 2^53 in scale, differ some 26 times.
constexpr Expected kExpected[] = {
    {0x1.0000000000000p-1, 0x1.17b4f5bf3474ap-1, 0x1.dac670561bb4fp-2, 0x1.eaee8744b05f0p-2, 0x1.c1528065b7d50p-1},  // 0.5
    {0x1.921fb54442d18p-1, 0x1.fffffffffffffp-1, 0x1.54e04c05d06a0p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},  // 0.7853981633974483
    {0x1.921fb54442d19p-1, 0x1.0000000000001p+0, 0x1.54e04c05d06a1p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},  // 0.7853981633974484
    {0x1.0000000000000p+0, 0x1.8eb245cbee3a6p+0, 0x1.921fb54442d18p-1, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},  // 1.0
    {0x1.921fb54442d11p+0, 0x1.197b7e0796822p+49, 0x1.00fe987ed02fdp+0, 0x1.0000000000000p+0, 0x1.d1a62633145c0p-50},  // 1.570796326794895
    {-0x1.921fb54442d11p+0, -0x1.197b7e0796822p+49, -0x1.00fe987ed02fdp+0, -0x1.0000000000000p+0, 0x1.d1a62633145c0p-50},  // -1.570796326794895
    {0x1.921fb54442d18p+0, 0x1.d02967c31cdb5p+53, 0x1.00fe987ed02ffp+0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},  // 1.5707963267948966
    {0x1.0000000000000p+1, -0x1.17af62e0950f8p+1, 0x1.1b6e192ebbe44p+0, 0x1.d18f6ead1b446p-1, -0x1.aa22657537205p-2},  // 2.0
    {0x1.921fb54442d11p+1, -0x1.d1a62633145c0p-49, 0x1.433b8a322ddd1p+0, 0x1.d1a62633145c0p-49, -0x1.0000000000000p+0},  // 3.14159265358979
    {0x1.4000000000000p+3, 0x1.4bf5f34be3782p-1, 0x1.789bd2c160054p+0, -0x1.1689ef5f34f52p-1, -0x1.ad9ac890c6b1fp-1},  // 10.0
    {0x1.e848000000000p+19, -0x1.7e9768ab734c0p-2, 0x1.921fa47d4b30dp+0, -0x1.6664b2568d867p-2, 0x1.df9df9906d32cp-1},  // 1000000.0
    {0x1.0f0cf064dd592p+73, -0x1.a0f79c1b6b257p+0, 0x1.921fb54442d18p+0, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},  // 1e+22
    {0x1.7e43c8800759cp+996, 0x1.6be411f37ac77p+0, 0x1.921fb54442d18p+0, -0x1.a2c16b010e385p-1, -0x1.2699022adc4c1p-1},  // 1e+300
    {0x1.fffffffffffffp+1023, -0x1.4530cfe729484p-8, 0x1.921fb54442d18p+0, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},  // 1.7976931348623157e+308
    {0x1.0000000000000p-30, 0x1.0000000000000p-30, 0x1.0000000000000p-30, 0x1.0000000000000p-30, 0x1.0000000000000p+0},  // 9.313225746154785e-10
    {0x1.0c152382d7364p+2, 0x1.bb67ae8584c92p+0, 0x1.56219a568d94cp+0, -0x1.bb67ae8584ca4p-1, -0x1.000000000000bp-1},  // 4.18879020478639
    {-0x1.0c152382d7370p+1, 0x1.bb67ae8584c57p+0, -0x1.201634ac2828fp+0, -0x1.bb67ae8584c95p-1, -0x1.0000000000024p-1},  // -2.0943951023932
    {0x1.acee9f37bebd5p-2, 0x1.c7ea074a90a0cp-2, 0x1.9631e5df576a1p-2, 0x1.a07f921061ad0p-2, 0x1.d3bc3aeff7f95p-1},  // 0.41887902047863906
    {0x1.c000000000000p+2, 0x1.be2e6e13eea79p-1, 0x1.6dcc57bb565fdp+0, 0x1.50608c26d0a08p-1, 0x1.81ff79ed92017p-1},  // 7.0
};

TEST(DeterministicMath, GivesTheCorrectlyRoundedValue) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.x);
        EXPECT_EQ(bitsOf(tan(e.x)), bitsOf(e.tan)) << std::hexfloat << tan(e.x) << " " << e.tan;
        EXPECT_EQ(bitsOf(atan(e.x)), bitsOf(e.atan)) << std::hexfloat << atan(e.x) << " " << e.atan;
        EXPECT_EQ(bitsOf(sin(e.x)), bitsOf(e.sin)) << std::hexfloat << sin(e.x) << " " << e.sin;
        EXPECT_EQ(bitsOf(cos(e.x)), bitsOf(e.cos)) << std::hexfloat << cos(e.x) << " " << e.cos;
        // tan and atan are odd, so the negated argument must give the same bits with only the sign
        // flipped, and each row serves for two arguments.
        EXPECT_EQ(bitsOf(tan(-e.x)), bitsOf(-e.tan));
        EXPECT_EQ(bitsOf(atan(-e.x)), bitsOf(-e.atan));
    }
}

TEST(DeterministicMath, KeepsZeroSignsAndGivesNanWhereTheFunctionHasNoValue) {
    const double inf = std::numeric_limits<double>::infinity();
    // Only the bit pattern shows a lost sign here, as -0.0 == 0.0 holds. The cosine below is 1.0,
    // which needs no such care.
    EXPECT_EQ(bitsOf(tan(-0.0)), bitsOf(-0.0));
    EXPECT_EQ(bitsOf(sin(-0.0)), bitsOf(-0.0));
    EXPECT_EQ(bitsOf(atan(-0.0)), bitsOf(-0.0));
    EXPECT_EQ(cos(-0.0), 1.0);
    // An infinite argument has a limit for atan, pi/2 rounded to a double, so atan stays out of
    // the NaN loop below and is given only a NaN input after it.
    EXPECT_EQ(atan(inf), 0x1.921fb54442d18p+0);
    EXPECT_EQ(atan(-inf), -0x1.921fb54442d18p+0);
    for (const double v : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        // isnan is needed because a NaN is unequal even to itself, and its bits are not fixed.
        EXPECT_TRUE(std::isnan(tan(v)));
        EXPECT_TRUE(std::isnan(sin(v)));
        EXPECT_TRUE(std::isnan(cos(v)));
    }
    EXPECT_TRUE(std::isnan(atan(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(sqrt(2.0), 0x1.6a09e667f3bcdp+0);
    EXPECT_TRUE(std::isnan(sqrt(-1.0)));
}

// Against the C library over every magnitude: within one unit in the last
// place (the C library's own error), so a fault in a reduction or a series
// shows however rarely the library is off itself. (msvcrt computes on the
// x87 unit, whose reduction by a 66-bit pi is off by more for large
// arguments: glibc only.)
#if !defined(_WIN32)
TEST(DeterministicMath, AgreesWithTheCLibraryToOneUnitInTheLastPlace) {
    // The fixed seed repeats the same engine output on every run, so a failing argument comes up
    // again.
    std::mt19937_64 random(2024);
    auto withinAnUlp = [](double a, double b) {
        // nextafter moves one representable step from a towards b, so it lands on b only when the
        // two are neighbours, as 1.0 and 1.0 + 2^-52 are. If just one side is NaN, all three
        // conditions are false and the check fails.
        return a == b || std::nextafter(a, b) == b || (std::isnan(a) && std::isnan(b));
    };
    for (int i = 0; i < 200000; ++i) {
        double x;
        // Even rounds draw from -8 to 8, where few turns need reducing. Odd rounds take 64 random
        // bits as a double, which spreads the arguments over all exponents, tiny and huge alike.
        if (i % 2 == 0) {
            x = std::uniform_real_distribution<double>(-8, 8)(random);
        } else {
            const uint64_t bits = random();
            std::memcpy(&x, &bits, sizeof x);
            // An exponent field of all ones means infinity or NaN, about one pattern in 2048;
            // those inputs have their own test above.
            if (!std::isfinite(x)) continue;
        }
        // ASSERT ends the test at the first bad argument, and hexfloat prints it exactly, so it
        // can be copied into the table.
        ASSERT_TRUE(withinAnUlp(tan(x), std::tan(x))) << std::hexfloat << x;
        ASSERT_TRUE(withinAnUlp(atan(x), std::atan(x))) << std::hexfloat << x;
        ASSERT_TRUE(withinAnUlp(sin(x), std::sin(x))) << std::hexfloat << x;
        ASSERT_TRUE(withinAnUlp(cos(x), std::cos(x))) << std::hexfloat << x;
    }
}
#endif

}  // namespace
}  // namespace kelvarion::math
