// The realism stage as a whole: a plain picture is the seal itself, the
// same key gives the same bytes, each effect draws its own choices, and the
// ink lands where the plan's map says, no further off than its spread.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "realism/aging.h"
#include "realism/effects.h"

namespace kelvarion::realism {
namespace {

constexpr double kPixelsPerMm = 300 / 25.4;

// A small seal: a ring and a bar, ink levels as the reduction makes them.
struct TestSeal {
    int width, height;
    std::vector<uint8_t> levels;
    InkPicture picture() const { return {width, height, levels.data(), static_cast<std::size_t>(width)}; }
};

TestSeal ringSeal(int size = 90) {
    TestSeal seal{size, size, std::vector<uint8_t>(static_cast<std::size_t>(size) * size)};
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
            const bool ring = r > c - 6 && r < c - 1;
            const bool bar = std::abs(y - size / 2) < 3 && std::abs(x - size / 2) < size / 4;
            if (ring || bar) seal.levels[static_cast<std::size_t>(y) * size + x] = 255;
            else if (r >= c - 1 && r < c - 0.5) seal.levels[static_cast<std::size_t>(y) * size + x] = 128;
        }
    }
    return seal;
}

Strengths allAt(double strength) {
    Strengths strengths;
    for (const EffectInfo& info : kEffects) strengths.set(info.effect, strength);
    return strengths;
}

TEST(Aging, PlainIsTheSealTintedOnWhite) {
    const TestSeal seal = ringSeal();
    const uint32_t colour = 0xC81E28;
    const AgedImage aged = age(seal.picture(), colour, kPixelsPerMm, Strengths::none(), RandomKey::of(3), nullptr);
    ASSERT_TRUE(aged.plan.plain);
    ASSERT_TRUE(aged.plan.sealToImage.isWholePixelShift());
    const auto& m = aged.plan.sealToImage.matrix();
    const int dx = static_cast<int>(m[2]), dy = static_cast<int>(m[5]);
    for (int y = 0; y < aged.image.height; ++y) {
        for (int x = 0; x < aged.image.width; ++x) {
            const int sx = x - dx, sy = y - dy;
            const bool inside = sx >= 0 && sy >= 0 && sx < seal.width && sy < seal.height;
            const int level = inside ? seal.levels[static_cast<std::size_t>(sy) * seal.width + sx] : 0;
            for (int c = 0; c < 3; ++c) {
                const int channel = (colour >> (16 - 8 * c)) & 0xFF;
                const int expected = static_cast<int>(std::lround(255 - level * (255 - channel) / 255.0));
                ASSERT_NEAR(aged.image.pixels[(static_cast<std::size_t>(y) * aged.image.width + x) * 3 + c], expected, 1)
                    << x << ", " << y << " channel " << c;
            }
        }
    }
    // Full ink is exactly the seal's colour.
    const std::size_t at = (static_cast<std::size_t>(dy + seal.height / 2) * aged.image.width + dx + seal.width / 2) * 3;
    EXPECT_EQ(aged.image.pixels[at], 0xC8);
    EXPECT_EQ(aged.image.pixels[at + 1], 0x1E);
    EXPECT_EQ(aged.image.pixels[at + 2], 0x28);
}

TEST(Aging, TheSameKeyGivesTheSameBytesAndAnotherKeyOthers) {
    const TestSeal seal = ringSeal();
    PrintedLines print;
    print.lines.push_back(Plane(400, 12, 0.0f));
    for (int x = 0; x < 400; x += 3) print.lines[0].at(x, 5) = 1.0f;
    const Strengths strengths = allAt(1.0);
    const AgedImage a = age(seal.picture(), 0xD02020, kPixelsPerMm, strengths, RandomKey::of(9), &print);
    const AgedImage b = age(seal.picture(), 0xD02020, kPixelsPerMm, strengths, RandomKey::of(9), &print);
    const AgedImage c = age(seal.picture(), 0xD02020, kPixelsPerMm, strengths, RandomKey::of(10), &print);
    EXPECT_EQ(a.image.pixels, b.image.pixels);
    EXPECT_NE(a.image.pixels, c.image.pixels);
    EXPECT_EQ(a.plan.sealToImage.matrix(), b.plan.sealToImage.matrix());
}

TEST(Aging, EachEffectDrawsItsOwnChoices) {
    const RandomKey key = RandomKey::of(77);
    const Strengths standard = Strengths::standard();
    Strengths moreBlur = standard;
    moreBlur.set(Effect::Blur, 0.9);
    const AgingPlan a = planAging(300, 300, kPixelsPerMm, standard, key);
    const AgingPlan b = planAging(300, 300, kPixelsPerMm, moreBlur, key);
    for (const EffectInfo& info : kEffects) {
        if (info.effect == Effect::Blur) continue;
        EXPECT_EQ(a.magnitude[static_cast<std::size_t>(info.effect)], b.magnitude[static_cast<std::size_t>(info.effect)])
            << info.name;
    }
    EXPECT_EQ(a.rotationDegrees, b.rotationDegrees);
    EXPECT_EQ(a.tiltAboutX, b.tiltAboutX);
    EXPECT_GT(b.blurSigma, a.blurSigma);
    // Strength 1 of rotation turns by any angle; 0 never.
    EXPECT_EQ(planAging(300, 300, kPixelsPerMm, Strengths::none(), key).rotationDegrees, 0.0);
}

// Every aged ink pixel (a quarter of full ink or more) of the first
// impression lies within the plan's spread of the seal's drawn ink, mapped:
// the margin that label polygons are given holds for every effect at full
// strength. The second impression lies within that spread of the seal
// moved by its own map.
TEST(Aging, InkStaysWithinItsSpreadOfWhereTheMapPutsIt) {
    const TestSeal seal = ringSeal(70);
    for (uint64_t seed = 0; seed < 24; ++seed) {
        SCOPED_TRACE(seed);
        const AgingPlan plan = planAging(seal.width, seal.height, kPixelsPerMm, allAt(1.0), RandomKey::of(seed));
        const Plane opacity = inkOpacity(seal.picture(), plan, false);
        const Homography back = plan.sealToImage.inverse();
        // The map's largest stretch, for a distance in the image in seal pixels.
        const double stretch = 1.3;
        for (int y = 0; y < opacity.height; ++y) {
            for (int x = 0; x < opacity.width; ++x) {
                if (opacity.at(x, y) < 0.25f) continue;
                const Point p = back.map({x + 0.5, y + 0.5});
                double nearest = 1e9;
                for (int sy = 0; sy < seal.height; ++sy) {
                    for (int sx = 0; sx < seal.width; ++sx) {
                        if (seal.levels[static_cast<std::size_t>(sy) * seal.width + sx] == 0) continue;
                        const double ddx = std::max(0.0, std::fabs(p.x - (sx + 0.5)) - 0.5);
                        const double ddy = std::max(0.0, std::fabs(p.y - (sy + 0.5)) - 0.5);
                        nearest = std::min(nearest, std::hypot(ddx, ddy));
                    }
                }
                ASSERT_LE(nearest, plan.spread * stretch + 1.0) << "at " << x << ", " << y;
            }
        }
    }
}

TEST(Aging, PrintedLinesLieUnderTheSeal) {
    const TestSeal seal = ringSeal();
    PrintedLines print;
    print.lines.push_back(Plane(600, 10, 1.0f));  // solid lines: every row of them printed
    Strengths strengths;
    strengths.set(Effect::Print, 1.0);
    const AgedImage withPrint = age(seal.picture(), 0xD02020, kPixelsPerMm, strengths, RandomKey::of(4), &print);
    const AgedImage without = age(seal.picture(), 0xD02020, kPixelsPerMm, Strengths::none(), RandomKey::of(4), nullptr);
    ASSERT_EQ(withPrint.image.pixels.size(), without.image.pixels.size());
    // Print only ever darkens (it is multiplied in), and it darkens the
    // seal's ink where a line runs under it.
    int printUnderInk = 0;
    for (std::size_t i = 0; i < without.image.pixels.size(); ++i) {
        ASSERT_LE(withPrint.image.pixels[i], without.image.pixels[i]);
        const bool ink = i % 3 == 0 && without.image.pixels[i + 1] < 128;
        if (ink && withPrint.image.pixels[i] + 10 < without.image.pixels[i]) ++printUnderInk;
    }
    EXPECT_GT(printUnderInk, 50);
}

TEST(Strengths, AssignmentsAreReadOrRefusedWithTheReason) {
    struct Case {
        const char* assignment;
        const char* error;  // a part of the message; "" for none
    };
    const Case cases[] = {
        {"blur=0.5", ""},
        {"print=1", ""},
        {"noise=0", ""},
        {"blur=1.5", "strength of blur: 1.5; it is a number from 0 to 1"},
        {"blur=-0.1", "from 0 to 1"},
        {"blur=nan", "from 0 to 1"},
        {"blur=", "from 0 to 1"},
        {"blur=0.5x", "from 0 to 1"},
        {"blurr=0.5", "unknown effect 'blurr'; the effects are pressure, fading"},
        {"blur", "write it as EFFECT=VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        Strengths strengths = Strengths::none();
        const std::string error = setStrength(strengths, c.assignment);
        if (*c.error == 0) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(strengths.any() || std::string(c.assignment) == "noise=0");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_FALSE(strengths.any());
        }
    }
}

}  // namespace
}  // namespace kelvarion::realism
