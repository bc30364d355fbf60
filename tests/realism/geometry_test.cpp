// The arithmetic the stage decides pixels with: its angles, the
// counter-based random numbers, plane maps and the filters.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "realism/angles.h"
#include "realism/homography.h"
#include "realism/plane.h"
#include "realism/random.h"

namespace kelvarion::realism {
namespace {

// The arguments cover zero, tiny values, both signs, roughly the quarter and half turns, and many
// whole turns.
TEST(Angles, SineCosineAndAngleAgreeWithTheCLibrary) {
    for (double radians : {0.0, 1e-9, 0.5, -0.785398, 1.5707963267948966, 2.0, -3.0, 3.141592653589793, 10.0,
                           -123.456, 1e5}) {
        SCOPED_TRACE(radians);
        const SineCosine sc = sineCosine(radians);
        // The error allowed stays at 2e-15 up to 100 radians and then grows in proportion, to
        // 2e-12 at 1e5, because bringing a large angle into one turn costs precision.
        EXPECT_NEAR(sc.sine, std::sin(radians), 2e-15 * std::max(1.0, std::fabs(radians) / 100));
        EXPECT_NEAR(sc.cosine, std::cos(radians), 2e-15 * std::max(1.0, std::fabs(radians) / 100));
    }
    const SineCosine right = sineCosineDegrees(90.0);
    // The nearest double below 1 is about 1.1e-16 away, so only exactly 1.0 passes: a right angle
    // leaves no rounding error in the sine.
    EXPECT_NEAR(right.sine, 1.0, 1e-16);
    // Pairs are y first, as in atan2. They take in the four axes, where one argument is zero; (0,
    // -1) must give plus pi, not minus pi.
    for (auto [y, x] : {std::pair{0.0, 1.0}, {1.0, 0.0}, {0.0, -1.0}, {-1.0, 0.0}, {1.0, 1.0}, {-2.0, -1.0},
                        {0.3, -7.0}, {1e-12, 1.0}, {5.0, 0.4142}, {0.4143, 1.0}}) {
        SCOPED_TRACE(testing::Message() << y << ", " << x);
        EXPECT_NEAR(angleOf(y, x), std::atan2(y, x), 4e-16 * 4);
    }
    // The origin has no direction, so the result is pinned to 0; a division of 0 by 0 would give
    // NaN, which fails this comparison.
    EXPECT_EQ(angleOf(0.0, 0.0), 0.0);
}

TEST(Random, DrawsDependOnTheKeyAndCounterAlone) {
    const RandomKey image = RandomKey::of(42).derive(7);
    Random a(image), b(image);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next(), b.next());
    // Parts of one key, and neighbouring seeds, draw differently.
    EXPECT_NE(Random(image.derive(1)).next(), Random(image.derive(2)).next());
    // Changing either the seed or the derived part is enough to change the first draw.
    EXPECT_NE(Random(RandomKey::of(42).derive(8)).next(), Random(image).next());
    EXPECT_NE(Random(RandomKey::of(43).derive(7)).next(), Random(image).next());

    Random r(RandomKey::of(1));
    double sum = 0, squares = 0;
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i) {
        const double u = r.uniform();
        ASSERT_TRUE(u >= 0.0 && u < 1.0);
        ASSERT_LT(r.below(7), 7u);
        const double n = r.normal();
        // A true normal has no bound and would pass 3.47 about 50 times in 100000 draws; this one
        // must stay inside it.
        ASSERT_LE(std::fabs(n), 3.47);
        sum += n;
        squares += n * n;
    }
    EXPECT_NEAR(sum / kCount, 0.0, 0.02);
    // With the mean near zero, the mean square is the variance. The key is fixed, so these
    // statistical checks give the same result on each run.
    EXPECT_NEAR(squares / kCount, 1.0, 0.02);
}

TEST(Homography, MapsAsTheImageIsSeen) {
    // Clockwise on an image whose y grows downwards: right of the centre
    // goes below it.
    const Point p = Homography::rotation(90, {10, 10}).map({20, 10});
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 20, 1e-12);
    const Homography tilt = Homography::tilt(12, -20, 800, {300, 200});
    // The point a tilt is made about stays where it is.
    const Point centre = tilt.map({300, 200});
    EXPECT_NEAR(centre.x, 300, 1e-9);
    EXPECT_NEAR(centre.y, 200, 1e-9);
    // Read from the right: the rotation is applied first, then the tilt, then the shift.
    const Homography both = Homography::translation(5, -3).after(tilt).after(Homography::rotation(33, {0, 0}));
    const Point back = both.inverse().map(both.map({123.5, -47.25}));
    EXPECT_NEAR(back.x, 123.5, 1e-9);
    EXPECT_NEAR(back.y, -47.25, 1e-9);
    // after() applies its argument first.
    const Point moved = Homography::translation(1, 0).after(Homography::rotation(90, {0, 0})).map({1, 0});
    // (1, 0) turns to (0, 1) and then shifts to (1, 1). The opposite order would give (0, 2).
    EXPECT_NEAR(moved.x, 1, 1e-12);
    EXPECT_NEAR(moved.y, 1, 1e-12);
    EXPECT_TRUE(Homography::translation(3, -4).isWholePixelShift());
    EXPECT_FALSE(Homography::translation(3.5, 0).isWholePixelShift());
}

// A single pixel of ink shows a filter's whole footprint; its total of 1 makes lost or added ink
// visible.
Plane impulse(int size, int x, int y) {
    Plane plane(size, size);
    plane.at(x, y) = 1.0f;
    return plane;
}

double sumOf(const Plane& plane) { return std::accumulate(plane.values.begin(), plane.values.end(), 0.0); }

TEST(Filters, BlursKeepInkAndSpreadItAsTheirRadiusSays) {
    Plane box = impulse(21, 10, 10);
    boxBlur(box, 2);
    EXPECT_NEAR(sumOf(box), 1.0, 1e-6);
    // Radius 2 averages a 5 by 5 window, so (12, 8) is its corner and holds 1/25. Column 13 is one
    // step outside and must be exactly zero, with no rounding residue.
    EXPECT_NEAR(box.at(12, 8), 1.0 / 25, 1e-7);
    EXPECT_EQ(box.at(13, 10), 0.0f);

    // Three boxes stand for a Gaussian of the asked spread.
    Plane gauss = impulse(41, 20, 20);
    approximateGaussian(gauss, 2.5);
    double variance = 0;
    for (int x = 0; x < 41; ++x) {
        // This is the second moment along x about the impulse. It needs no division because the
        // weights sum to 1, and should come to 2.5 squared, 6.25.
        for (int y = 0; y < 41; ++y) variance += gauss.at(x, y) * (x - 20) * (x - 20);
    }
    EXPECT_NEAR(sumOf(gauss), 1.0, 1e-5);
    EXPECT_NEAR(variance, 6.25, 0.35);

    // What lies outside counts as `outside`: a uniform plane stays uniform.
    Plane paper(9, 9, 1.0f);
    // With zero outside instead, a corner pixel would drop to 16/49, since only 4 by 4 of its 7 by
    // 7 window lies on the plane.
    boxBlur(paper, 3, 1.0f);
    for (float v : paper.values) EXPECT_NEAR(v, 1.0f, 1e-6);
}

TEST(Filters, NoiseIsSmoothBoundedAndOfItsKey) {
    const Plane a = smoothNoise(64, 48, 6.0, RandomKey::of(5));
    const Plane b = smoothNoise(64, 48, 6.0, RandomKey::of(5));
    const Plane c = smoothNoise(64, 48, 6.0, RandomKey::of(6));
    EXPECT_EQ(a.values, b.values);
    EXPECT_NE(a.values, c.values);
    float steepest = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            ASSERT_TRUE(a.at(x, y) >= 0.0f && a.at(x, y) < 1.0f);
            // Only horizontal steps are measured, so column 0, which has no left neighbour, is
            // skipped.
            if (x > 0) steepest = std::max(steepest, std::fabs(a.at(x, y) - a.at(x - 1, y)));
        }
    }
    // Smoothstep blending over 6 pixels: at most 1.5 / 6 a pixel.
    EXPECT_LE(steepest, 0.26f);
    // Adding three layers of noise must still keep the sum within 0 to 1, with 1 itself excluded.
    const Plane f = fractalNoise(64, 48, 16.0, 3, RandomKey::of(5));
    for (float v : f.values) ASSERT_TRUE(v >= 0.0f && v < 1.0f);
}

TEST(Filters, ResamplingFollowsTheMap) {
    Plane source(8, 6);
    for (int y = 0; y < 6; ++y) {
        // Each value spells its own position: 57 can only come from x = 7, y = 5.
        for (int x = 0; x < 8; ++x) source.at(x, y) = static_cast<float>(x + 10 * y);
    }
    // A whole-pixel shift copies exactly; what is not covered is `outside`.
    Plane shifted(12, 10);
    // The map passed in leads from an output pixel back to the source, hence the inverse. Output
    // (10, 7) reads source (7, 5), the last pixel, while (11, 9) would read (8, 7), which is off
    // the plane.
    resample(source, Homography::translation(3, 2).inverse(), shifted, -1.0f);
    EXPECT_EQ(shifted.at(3, 2), 0.0f);
    EXPECT_EQ(shifted.at(10, 7), 57.0f);
    EXPECT_EQ(shifted.at(0, 0), -1.0f);
    EXPECT_EQ(shifted.at(11, 9), -1.0f);
    // Half a pixel to the right blends neighbours equally.
    Plane half(8, 6);
    resample(source, Homography::translation(0.5, 0).inverse(), half);
    // Output column 3 reads source column 2.5 in row 1, midway between 12 and 13.
    EXPECT_FLOAT_EQ(half.at(3, 1), 12.5f);
    // A coarse plane blown up meets its samples at their pixels.
    Plane coarse(coarseSize(17, 4), coarseSize(9, 4));
    for (std::size_t i = 0; i < coarse.values.size(); ++i) coarse.values[i] = static_cast<float>(i);
    const Plane fine = upsample(coarse, 4, 17, 9);
    // Coarse sample k sits at fine pixel 4k, so (8, 4) meets (2, 1). The last fine pixel, (16, 8),
    // needs sample (4, 2), so the coarse plane must be at least 5 by 3.
    EXPECT_EQ(fine.at(8, 4), coarse.at(2, 1));
    EXPECT_EQ(fine.at(16, 8), coarse.at(4, 2));
    EXPECT_FLOAT_EQ(fine.at(2, 0), (coarse.at(0, 0) + coarse.at(1, 0)) / 2);
}

}  // namespace
}  // namespace kelvarion::realism
