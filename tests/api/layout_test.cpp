// The layout of a seal through the UTF-8 interface: what it says is where
// the ink of each text is, in image pixels, with the outline and emblem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api_support.h"

namespace kelvarion::test {
namespace {

struct LayoutDeleter {
    void operator()(kelvarion_layout* layout) const { kelvarion_layout_free(layout); }
};
using LayoutHandle = std::unique_ptr<kelvarion_layout, LayoutDeleter>;

LayoutHandle layoutOf(kelvarion_context* context, const kelvarion_seal& seal) {
    kelvarion_layout* layout = nullptr;
    EXPECT_EQ(kelvarion_seal_layout(context, &seal, &layout), KELVARION_OK) << kelvarion_context_message(context);
    return LayoutHandle(layout);
}

// Whether a point lies in a character's cell grown by `margin` on every side.
bool inCell(const kelvarion_layout_character& c, double x, double y, double margin) {
    const double phi = c.rotation * 3.14159265358979 / 180;
    const double dx = x - c.x, dy = y - c.y;
    const double across = dx * std::cos(phi) + dy * std::sin(phi);
    const double down = -dx * std::sin(phi) + dy * std::cos(phi);
    return std::fabs(across) <= c.width / 2 + margin && std::fabs(down) <= c.height / 2 + margin;
}

// A seal of one text alone, no border, no emblem.
kelvarion_seal alone(kelvarion_seal seal, int text) {
    seal.borderWidth = 0;
    seal.barWidth = 0;
    seal.emblem = 0;
    if (text != 1) seal.text1 = "";
    if (text != 2) seal.text2 = "";
    if (text != 3) seal.text3 = "";
    return seal;
}

TEST(Layout, EveryTextsInkLiesInItsCharactersCells) {
    // Each text drawn alone: every inked pixel lies in a cell of that text
    // (cells are the nominal advance by the character height, so a glyph's
    // ink may reach a little beyond: a pixel and a tenth of the character
    // height), and each cell of a character that is not a space holds ink.
    kelvarion_seal triangle = presetSeal("company", {"name", "测试公司", "code", "AB12"});
    triangle.shape = KELVARION_SHAPE_TRIANGLE;
    triangle.text2 = "专用章";
    triangle.text2CharWidth = 4;
    triangle.text2CharHeight = 4;
    triangle.text3 = "三个字";
    triangle.text3CharWidth = 3;
    triangle.text3CharHeight = 3;
    triangle.text1CharWidth = 4;
    triangle.text1CharHeight = 4;
    const kelvarion_seal seals[] = {
        presetSeal("company", {}, KELVARION_PRESET_SAMPLES),
        presetSeal("foreign-invested", {}, KELVARION_PRESET_SAMPLES),
        presetSeal("invoice", {}, KELVARION_PRESET_SAMPLES),
        presetSeal("personal-name", {}, KELVARION_PRESET_SAMPLES),
        presetSeal("one-line", {"title", "A1现金收讫"}),
        triangle,
    };
    const ContextHandle context = makeContext();
    for (const kelvarion_seal& seal : seals) {
        for (int text = 1; text <= 3; ++text) {
            SCOPED_TRACE("shape " + std::to_string(seal.shape) + ", text" + std::to_string(text));
            const kelvarion_seal one = alone(seal, text);
            const LayoutHandle layout = layoutOf(context.get(), one);
            ASSERT_TRUE(layout);
            const InkRows ink = renderInk(context.get(), one);
            ASSERT_EQ(ink.width, static_cast<int32_t>(layout->width));
            ASSERT_EQ(ink.height, static_cast<int32_t>(layout->height));
            const kelvarion_layout_character* first = layout->characters;
            const kelvarion_layout_character* last = first + layout->character_count;
            std::vector<std::size_t> inkIn(layout->character_count, 0);
            std::size_t outside = 0, inked = 0;
            for (int32_t y = 0; y < ink.height; ++y) {
                for (int32_t x = 0; x < ink.width; ++x) {
                    if (ink.pixels[static_cast<std::size_t>(y) * ink.width + x] == 0) continue;
                    ++inked;
                    bool found = false;
                    for (const kelvarion_layout_character* c = first; c != last; ++c) {
                        if (c->text != text) continue;
                        if (inCell(*c, x + 0.5, y + 0.5, 1 + c->height / 10)) found = true;
                        if (inCell(*c, x + 0.5, y + 0.5, 0)) ++inkIn[c - first];
                    }
                    outside += !found;
                }
            }
            EXPECT_EQ(outside, 0u) << "of " << inked;
            for (const kelvarion_layout_character* c = first; c != last; ++c) {
                const char* content = text == 1 ? one.text1 : text == 2 ? one.text2 : one.text3;
                if (c->text == text && content[c->byte_offset] != ' ') {
                    EXPECT_GT(inkIn[c - first], 0u) << "character " << c->index;
                }
            }
        }
    }
}

TEST(Layout, SaysWhatEachShapeDrawsAndHow) {
    const ContextHandle context = makeContext();
    // The company seal: text1 heavy on the upper arc, text2 a line, text3
    // standing on the lower arc; the outline the image's ellipse; the star's square.
    const kelvarion_seal company = companySeal("北京𠮷野A", "12");
    const LayoutHandle round = layoutOf(context.get(), company);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->width, 496u);
    EXPECT_EQ(round->outline, KELVARION_OUTLINE_ELLIPSE);
    EXPECT_EQ(round->centre_x, 248);
    EXPECT_EQ(round->radius_y, 248);
    EXPECT_EQ(round->border, 14);        // 1.2 mm at 300 dpi: 14 image pixels
    EXPECT_EQ(round->emblem_size, 165);  // 14 mm
    EXPECT_EQ(round->emblem_x, 248 - 82.5);
    ASSERT_EQ(round->text_count, 3u);
    const kelvarion_layout_text& upper = round->texts[0];
    EXPECT_EQ(upper.path, KELVARION_PATH_ARC);
    EXPECT_EQ(upper.weight, 900);
    EXPECT_EQ(upper.standing, 0);
    EXPECT_EQ(round->texts[1].path, KELVARION_PATH_LINE);
    EXPECT_EQ(round->texts[1].character_count, 0u);
    EXPECT_EQ(round->texts[2].standing, 1);
    // Characters by their place in the UTF-8 text; 𠮷 is one character.
    ASSERT_EQ(upper.character_count, 5u);
    const kelvarion_layout_character* c = round->characters;
    const uint32_t offsets[] = {0, 3, 6, 10, 13};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c[i].index, i);
        EXPECT_EQ(c[i].byte_offset, offsets[i]);
    }
    EXPECT_EQ(c[2].byte_length, 4u);
    EXPECT_EQ(c[4].byte_length, 1u);
    EXPECT_EQ(c[4].width, c[3].width / 2);  // a Latin letter is half as wide
    // Symmetric about the vertical axis: the middle character upright at the
    // top, the first and last turned the same amount either way.
    EXPECT_EQ(c[2].rotation, 0);
    EXPECT_EQ(c[0].rotation, -c[4].rotation);
    EXPECT_LT(c[0].rotation, -90);  // 240 degrees over five characters: the first at -96
    EXPECT_NEAR(c[0].x + c[4].x, 496, 1);

    // A sequence number is a fourth text, a line of its own.
    kelvarion_seal numbered = presetSeal("invoice", {}, KELVARION_PRESET_SAMPLES);
    numbered.sequence = "(1)";
    numbered.sequenceCharWidth = 2;
    numbered.sequenceCharHeight = 2.4;
    numbered.sequenceOffset = 6;
    const LayoutHandle withSequence = layoutOf(context.get(), numbered);
    ASSERT_TRUE(withSequence);
    ASSERT_EQ(withSequence->text_count, 4u);
    EXPECT_EQ(withSequence->texts[3].text, 4);
    EXPECT_EQ(withSequence->texts[3].character_count, 3u);
    EXPECT_EQ(withSequence->characters[withSequence->texts[3].first_character].text, 4);

    kelvarion_seal diamond = company;
    diamond.shape = KELVARION_SHAPE_DIAMOND;
    diamond.innerBorderGap = 0.5;
    const LayoutHandle rhombus = layoutOf(context.get(), diamond);
    ASSERT_TRUE(rhombus);
    EXPECT_EQ(rhombus->outline, KELVARION_OUTLINE_POLYGON);
    ASSERT_EQ(rhombus->corner_count, 4u);
    EXPECT_EQ(rhombus->corners[0], 0);    // the left corner
    EXPECT_EQ(rhombus->corners[1], 248);
    EXPECT_EQ(rhombus->border, 14 + 14 + 5);  // two lines and the gap
    EXPECT_EQ(rhombus->emblem_size, 0);       // only round seals draw an emblem
    EXPECT_EQ(rhombus->text_count, 2u);

    const LayoutHandle columns = layoutOf(context.get(), presetSeal("personal-name", {"name", "王五印"}));
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->text_count, 2u);
    EXPECT_EQ(columns->texts[0].path, KELVARION_PATH_COLUMN);
    EXPECT_GT(columns->characters[0].x, columns->characters[2].x);  // text1 on the right
    EXPECT_EQ(columns->characters[1].y - columns->characters[0].y, columns->texts[0].char_height);
}

TEST(Layout, RefusesWhatARenderRefuses) {
    const ContextHandle context = makeContext();
    kelvarion_layout* layout = nullptr;
    EXPECT_EQ(kelvarion_seal_layout(context.get(), nullptr, &layout), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "seal: null");
    kelvarion_seal seal = companySeal();
    EXPECT_EQ(kelvarion_seal_layout(context.get(), &seal, nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "layout: null");
    seal.size = 12;
    EXPECT_EQ(kelvarion_seal_layout(context.get(), &seal, &layout), KELVARION_ERROR_BAD_ARGUMENT);
    seal = companySeal();
    seal.text1 = "\xff";
    EXPECT_EQ(kelvarion_seal_layout(context.get(), &seal, &layout), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_NE(std::string(kelvarion_context_message(context.get())).find("text1: not UTF-8"), std::string::npos);
    seal = companySeal();
    seal.emblem = 3;
    EXPECT_EQ(kelvarion_seal_layout(context.get(), &seal, &layout), KELVARION_ERROR_UNKNOWN_EMBLEM);
    EXPECT_EQ(layout, nullptr);
    EXPECT_EQ(kelvarion_seal_layout(nullptr, &seal, &layout), KELVARION_ERROR_BAD_ARGUMENT);
    kelvarion_layout_free(nullptr);
}

}  // namespace
}  // namespace kelvarion::test
