/*
 * Draws seals of known sizes, measures the pictures with analyseSeal and compares the findings
 * with what was asked for. The seals come from roundSeal or ovalSeal, in places with a few fields
 * changed; some pictures that must give no findings are painted pixel by pixel. The findings are
 * optional, so they are asserted to exist before their fields are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "conformance/conformance_support.h"

namespace kelvarion::conformance {
namespace {

using test::renderSeal;
using test::roundSeal;

// The numbers on these seals are digits, so the lower arc and the first line are given as Latin;
// the upper arc and further lines keep their defaults.
AnalysisHints latinCode() {
    AnalysisHints hints;
    hints.lowerArc = Script::Latin;
    hints.lines = {Script::Latin};
    return hints;
}

// The canvas draws in whole canvas pixels: a length comes out as
// trunc(mm * dpi / 25.4) * 2 of them, half as many image pixels.
double drawnMillimetres(double mm, uint32_t dpi) {
    // At 200 dpi 1.2 mm is 9.45 pixels, drawn as 9, or 1.143 mm. The 0.057 mm lost would use up
    // nearly all of the half pixel (0.0635 mm) the border test allows.
    return std::trunc(mm * dpi / 25.4) / (dpi / 25.4);
}

TEST(SealFindings, OutlineAndBorderAreMeasuredAsDrawnAtEachResolution) {
    for (const uint32_t dpi : {200u, 300u, 600u, 1200u}) {
        SCOPED_TRACE(dpi);
        const test::SealImage image = renderSeal(roundSeal("北京星河科技有限公司", "1101080123456", dpi));
        const std::optional<SealFindings> found = analyseSeal(image.view(), latinCode());
        ASSERT_TRUE(found);
        const double pixel = 25.4 / dpi;
        EXPECT_NEAR(found->width, drawnMillimetres(42, dpi), pixel);
        EXPECT_NEAR(found->height, drawnMillimetres(42, dpi), pixel);
        EXPECT_NEAR(found->borderWidth, drawnMillimetres(1.2, dpi), 0.5 * pixel);
        EXPECT_FALSE(found->innerBorder);
        ASSERT_TRUE(found->emblem);
        // The emblem is compared with its nominal 14 mm, without the rounding to whole pixels, and
        // so gets two pixels.
        EXPECT_NEAR(found->emblem->size, 14, 2 * pixel);
        EXPECT_EQ(found->bars, 0);
        EXPECT_TRUE(found->lines.empty());
    }
}

TEST(SealFindings, InnerBorderIsFoundWithItsGap) {
    kelvarion_seal seal = roundSeal("北京星河科技有限公司", "1101080123456");
    seal.innerBorderGap = 1.0;
    const std::optional<SealFindings> found = analyseSeal(renderSeal(seal).view(), latinCode());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->innerBorder);
    EXPECT_NEAR(found->innerBorderWidth, found->borderWidth, 0.1);
    EXPECT_NEAR(found->innerBorderGap, 1.0, 0.15);
    // The texts are measured from the inner border now.
    ASSERT_TRUE(found->upperArc);
    EXPECT_NEAR(found->upperArc->gap, 0.8, 0.2);
}

TEST(SealFindings, ImagesWithoutAnOutlineHaveNoFindings) {
    const auto none = [](const test::SealImage& image) { return !analyseSeal(image.view()).has_value(); };
    // One byte per pixel, 0 for no ink and 255 for full ink. The middle of pixels 0 to 399 is
    // 199.5, hence the centre used below.
    test::SealImage blank{400, 400, 300, std::vector<uint8_t>(400 * 400, 0)};
    EXPECT_TRUE(none(blank));
    // Filled solid, the disc has a round edge but no ring with clear space inside.
    test::SealImage disc = blank;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (std::hypot(x - 199.5, y - 199.5) < 190) disc.pixels[y * 400 + x] = 255;
        }
    }
    EXPECT_TRUE(none(disc));
    // A ring broken over a quarter of its length.
    test::SealImage broken = blank;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            const double r = std::hypot(x - 199.5, y - 199.5);
            // The ring is 13 pixels wide, about 1.1 mm at 300 dpi, so only the quadrant missing at
            // the lower right sets it apart from a border.
            if (r < 199 && r > 186 && !(x > 200 && y > 200)) broken.pixels[y * 400 + x] = 255;
        }
    }
    EXPECT_TRUE(none(broken));
    // Texts without a border.
    kelvarion_seal seal = roundSeal("北京星河科技有限公司", "1101080123456");
    seal.borderWidth = 0;
    EXPECT_TRUE(none(renderSeal(seal)));
    test::SealImage tiny{8, 8, 300, std::vector<uint8_t>(64, 255)};
    EXPECT_TRUE(none(tiny));
}

// Names of every length, sparse and dense, over narrow and wide arcs: each
// character is found once, and the span seen from the centre grows with
// the arc it is laid over.
TEST(SealFindings, ArcTextsAreSplitIntoTheirCharacters) {
    struct Case {
        const char* name;
        std::size_t characters;
        double charWidth;
    };
    const Case cases[] = {
        {"星河公司", 4, 5.6},
        {"星河公司", 4, 3.0},
        {"北京星河科技有限公司", 10, 5.6},
        {"北京星河科技有限公司", 10, 3.0},
        {"北京市海淀区星河科技发展有限责任公司", 18, 3.0},
    };
    for (const Case& c : cases) {
        // Starts again for each case; 0 means there is no narrower arc to compare with yet.
        double previousSpan = 0;
        for (const double arc : {200.0, 240.0, 270.0}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(arc) + " " + std::to_string(c.charWidth));
            kelvarion_seal seal = roundSeal(c.name, "1101080123456");
            seal.text1ArcAngle = arc;
            seal.text1CharWidth = c.charWidth;
            const std::optional<SealFindings> found = analyseSeal(renderSeal(seal).view(), latinCode());
            ASSERT_TRUE(found);
            ASSERT_TRUE(found->upperArc);
            EXPECT_EQ(found->upperArc->characters.size(), c.characters);
            ASSERT_TRUE(found->lowerArc);
            EXPECT_EQ(found->lowerArc->characters.size(), 13u);
            EXPECT_TRUE(found->lines.empty());
            // Only the steps between the characters' middles grow.
            const double span = found->upperArc->arcSpan;
            if (previousSpan > 0) {
                // Each of n characters has 1/n of the arc, and from the first middle to the last
                // there are n - 1 such steps. For 4 characters, going from 200 to 240 degrees
                // widens the span by 40 * 3/4 = 30.
                const double steps = static_cast<double>(c.characters - 1) / static_cast<double>(c.characters);
                EXPECT_NEAR(span - previousSpan, (arc == 240 ? 40 : 30) * steps, 1.0);
            }
            previousSpan = span;
            // The characters hang 0.8 mm inside the border.
            EXPECT_NEAR(found->upperArc->gap, 0.8, 0.25);
        }
    }
}

TEST(SealFindings, CharacterSizesFollowTheFont) {
    // The ink of one face grows with the size asked for, in both directions.
    double heights[2], widths[2];
    for (int i = 0; i < 2; ++i) {
        kelvarion_seal seal = roundSeal("北京星河科技有限公司", "1101080123456");
        seal.text1CharHeight = i == 0 ? 5.0 : 6.5;
        seal.text1CharWidth = i == 0 ? 4.0 : 5.2;
        const std::optional<SealFindings> found = analyseSeal(renderSeal(seal).view(), latinCode());
        ASSERT_TRUE(found && found->upperArc);
        heights[i] = found->upperArc->height;
        widths[i] = found->upperArc->width;
    }
    // Ratios are compared rather than sizes, as ink fills only part of its character box. Both
    // come to 1.3, from 6.5 / 5.0 and 5.2 / 4.0.
    EXPECT_NEAR(heights[1] / heights[0], 6.5 / 5.0, 0.05);
    EXPECT_NEAR(widths[1] / widths[0], 5.2 / 4.0, 0.05);
}

TEST(SealFindings, LinesAcrossTheMiddleAreFoundTopToBottom) {
    for (const uint32_t dpi : {300u, 600u}) {
        SCOPED_TRACE(dpi);
        const std::optional<SealFindings> found = analyseSeal(
            renderSeal(test::ovalSeal("北京星河科技有限公司", "911101080123456789", "发票专用章", dpi)).view(),
            latinCode());
        ASSERT_TRUE(found);
        EXPECT_NEAR(found->width, 40, 0.1);
        EXPECT_NEAR(found->height, 30, 0.1);
        EXPECT_FALSE(found->emblem);
        ASSERT_TRUE(found->upperArc);
        EXPECT_EQ(found->upperArc->characters.size(), 10u);
        EXPECT_FALSE(found->lowerArc);
        ASSERT_EQ(found->lines.size(), 2u);
        const FoundText& number = found->lines[0];
        const FoundText& title = found->lines[1];
        EXPECT_EQ(number.characters.size(), 18u);
        EXPECT_EQ(title.characters.size(), 5u);
        // The number is centred on the centre, its characters in order.
        EXPECT_NEAR(number.characters.front().position, -number.characters.back().position, 0.3);
        for (std::size_t i = 1; i < number.characters.size(); ++i) {
            EXPECT_GT(number.characters[i].position, number.characters[i - 1].position);
        }
        // From outer edge to outer edge: the distance between the end middles plus half of each
        // end character. Middles at -13 and 13 with widths of 1.5 would give 26 + 1.5 = 27.5.
        EXPECT_NEAR(number.length, number.characters.back().position - number.characters.front().position +
                                       (number.characters.front().width + number.characters.back().width) / 2,
                    0.05);
        // Tops are signed too and grow downwards from the centre; the number starts above it, and
        // the title starts below the number's lower edge.
        EXPECT_LT(number.top, 0);
        EXPECT_GT(title.top, number.top + number.height);
    }
}

TEST(SealFindings, ABarIsNoLineOfText) {
    kelvarion_seal seal = roundSeal("北京星河科技有限公司", "1101080123456");
    // A bar is a stroke of ink across the seal, much like a flat line of text. It has to be
    // counted in bars and leave the title's five characters as the only line.
    seal.barWidth = 14;
    seal.barPenWidth = 0.5;
    seal.barOffset = 8.5;
    seal.text2 = "合同专用章";
    seal.text2CharWidth = 4.2;
    seal.text2CharHeight = 4.6;
    seal.text2Offset = 2.5;
    const std::optional<SealFindings> found = analyseSeal(renderSeal(seal).view(), latinCode());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bars, 1);
    ASSERT_EQ(found->lines.size(), 1u);
    EXPECT_EQ(found->lines[0].characters.size(), 5u);
}

}  // namespace
}  // namespace kelvarion::conformance
