// The UTF-8 interface draws with the same code as MakeSeal: every field of a
// description reaches the drawing as the same value does through MakeSeal,
// and the ink images are byte-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api_support.h"
#include "library/library.h"

namespace kelvarion::test {
namespace {

// The side of the star bitmap a host registers to draw, through MakeSeal,
// the seal the interface draws with KELVARION_EMBLEM_STAR: the emblem
// square's canvas pixels, within 16 to 2048.
int32_t starSide(const kelvarion_seal& s) {
    const auto canvasPixels = 2 * static_cast<int32_t>(std::trunc(s.emblemSize * (s.dpi / 25.4)));
    return std::clamp(canvasPixels, 16, 2048);
}

// The process-wide state is reloaded, so that the company seal's star is
// emblem 1 of AddImage and a picture emblem 2, as they are 1 and the star
// on a context.
class SealInterface : public ::testing::Test {
protected:
    void SetUp() override {
        library::processNotification(library::kProcessDetach);
        ASSERT_EQ(library::processNotification(library::kProcessAttach), 1);
        star_ = CreateStarBitmap(starSide(company()));
        ASSERT_EQ(AddImage(star_), 1);
        // A picture with a transparent (paper), a white (paper) and grey
        // (ink) border around a black square.
        std::vector<uint32_t> colours(20 * 12, 0x808080);
        std::vector<uint8_t> rgba(20 * 12 * 4, 0x80);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 20; ++x) {
                uint32_t& c = colours[y * 20 + x];
                uint8_t* p = &rgba[(y * 20 + x) * 4];
                p[3] = 255;
                if (x < 3) {
                    c = 0xFFFFFF;
                    p[3] = 0;  // transparent: paper as white is
                } else if (y < 2) {
                    c = 0xFFFFFF;
                    p[0] = p[1] = p[2] = 255;
                } else if (x > 6 && x < 14 && y > 3 && y < 9) {
                    c = 0;
                    p[0] = p[1] = p[2] = 0;
                }
            }
        }
        picture_ = CreateHostBitmap(20, 12, colours.data());
        ASSERT_EQ(AddImage(picture_), 1);
        context_ = makeContext();
        ASSERT_TRUE(context_);
        uint32_t number = 0;
        ASSERT_EQ(kelvarion_emblem_add_rgba(context_.get(), 20, 12, rgba.data(), 20 * 4, &number), KELVARION_OK);
        ASSERT_EQ(number, 1u);
    }
    void TearDown() override {
        context_.reset();
        DeleteHostBitmap(star_);
        DeleteHostBitmap(picture_);
        for (HBITMAP star : otherStars_) DeleteHostBitmap(star);
    }

    // The MakeSeal emblem number of the star the interface draws the seal
    // with: emblem 1 for the company seal's, another registered for others.
    uint32_t makeSealStar(const kelvarion_seal& seal) {
        if (starSide(seal) == starSide(company())) return 1;
        otherStars_.push_back(CreateStarBitmap(starSide(seal)));
        EXPECT_EQ(AddImage(otherStars_.back()), 1);
        return static_cast<uint32_t>(library::g_library.emblems.size());
    }

    static kelvarion_seal company() { return companySeal("北京星河云图科技有限公司"); }

    HBITMAP star_ = nullptr;
    HBITMAP picture_ = nullptr;
    std::vector<HBITMAP> otherStars_;
    ContextHandle context_;
};

// An emblem removed is gone from the context; the others keep their
// numbers and their pictures, and a number is never given twice.
TEST_F(SealInterface, AnEmblemRemovedIsGoneAndTheOthersStay) {
    kelvarion_context* ctx = context_.get();
    std::vector<uint8_t> black(16 * 16 * 4, 0);
    for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    uint32_t square = 0;
    ASSERT_EQ(kelvarion_emblem_add_rgba(ctx, 16, 16, black.data(), 16 * 4, &square), KELVARION_OK);
    ASSERT_EQ(square, 2u);
    kelvarion_seal seal = company();
    seal.emblem = 1;
    const InkRows picture = renderInk(ctx, seal);
    seal.emblem = square;
    const InkRows before = renderInk(ctx, seal);  // kept as the context's stamp
    ASSERT_FALSE(before.pixels.empty());

    ASSERT_EQ(kelvarion_emblem_remove(ctx, square), KELVARION_OK);
    EXPECT_EQ(kelvarion_emblem_count(ctx), 1u);
    kelvarion_image* image = nullptr;
    EXPECT_EQ(kelvarion_render(ctx, &seal, KELVARION_FORMAT_INK, &image), KELVARION_ERROR_UNKNOWN_EMBLEM);
    EXPECT_STREQ(kelvarion_context_message(ctx), "emblem: 2 was removed from the context");
    EXPECT_EQ(image, nullptr);
    for (const uint32_t number : {0u, 2u, 3u, KELVARION_EMBLEM_STAR}) {
        EXPECT_EQ(kelvarion_emblem_remove(ctx, number), KELVARION_ERROR_UNKNOWN_EMBLEM) << number;
    }
    EXPECT_EQ(kelvarion_emblem_remove(nullptr, 1), KELVARION_ERROR_BAD_ARGUMENT);

    // A new emblem gets a new number (and perhaps the old bitmap's handle:
    // it is drawn with its own pixels, not the stamp kept for the old one).
    std::vector<uint8_t> clear(16 * 16 * 4, 0);
    uint32_t next = 0;
    ASSERT_EQ(kelvarion_emblem_add_rgba(ctx, 16, 16, clear.data(), 16 * 4, &next), KELVARION_OK);
    EXPECT_EQ(next, 3u);
    seal.emblem = next;
    seal.emblemSize = 14;
    kelvarion_seal none = seal;
    none.emblem = 0;
    EXPECT_EQ(renderInk(ctx, seal), renderInk(ctx, none));
    seal.emblem = 1;
    EXPECT_EQ(renderInk(ctx, seal), picture);
}

struct FieldCase {
    const char* field;
    std::function<void(kelvarion_seal&)> change;
};

TEST_F(SealInterface, EveryFieldReachesTheDrawingAsThroughMakeSeal) {
    // Each case changes one field of the company seal (or of a seal of a
    // shape that uses the field); both interfaces must draw the change the
    // same, and it must show.
    auto shape = [](int32_t code) {
        return [code](kelvarion_seal& s) {
            s.shape = code;
            s.text2 = "发票专用章";
            s.text2CharWidth = 4;
            s.text2CharHeight = 4.4;
            s.barWidth = 20;
            s.barHeight = 8;
        };
    };
    const FieldCase cases[] = {
        {"shape 2", shape(2)}, {"shape 3", shape(3)}, {"shape 4", shape(4)}, {"shape 5", shape(5)},
        {"shape 6", shape(6)}, {"shape 7", shape(7)},
        {"face", [](kelvarion_seal& s) { s.face = "黑体"; }},
        {"face empty", [](kelvarion_seal& s) { s.face = nullptr; }},
        {"text1", [](kelvarion_seal& s) { s.text1 = "上海测试有限公司"; }},
        {"text2", [](kelvarion_seal& s) { s.text2 = "合同专用章"; s.text2CharWidth = 4; s.text2CharHeight = 4.6; }},
        {"text3", [](kelvarion_seal& s) { s.text3 = "91110108MA01"; }},
        {"width", [](kelvarion_seal& s) { s.width = 45; }},
        {"height", [](kelvarion_seal& s) { s.height = 30; }},
        {"borderWidth", [](kelvarion_seal& s) { s.borderWidth = 1.6; }},
        {"text1CharWidth", [](kelvarion_seal& s) { s.text1CharWidth = 4.6; }},
        {"text1CharHeight", [](kelvarion_seal& s) { s.text1CharHeight = 5.5; }},
        {"text1Offset", [](kelvarion_seal& s) { s.text1Offset = -0.4; }},
        {"text1ArcAngle", [](kelvarion_seal& s) { s.text1ArcAngle = 200; }},
        {"innerBorderGap", [](kelvarion_seal& s) { s.innerBorderGap = 0.8; }},
        {"emblemSize", [](kelvarion_seal& s) { s.emblemSize = 11; }},
        {"barWidth", [](kelvarion_seal& s) { s.barWidth = 20; }},
        {"barPenWidth", [](kelvarion_seal& s) { s.barPenWidth = 1.1; }},
        {"barHeight", [shape](kelvarion_seal& s) { shape(2)(s); s.barHeight = 5; }},
        {"barOffset", [](kelvarion_seal& s) { s.barOffset = -3; }},
        {"text2CharWidth", [](kelvarion_seal& s) { s.text2 = "合同专用章"; s.text2CharWidth = 3; s.text2CharHeight = 4; }},
        {"text2CharHeight", [](kelvarion_seal& s) { s.text2 = "合同专用章"; s.text2CharWidth = 4; s.text2CharHeight = 3; }},
        {"text2Offset", [](kelvarion_seal& s) { s.text2 = "合同专用章"; s.text2CharWidth = 4; s.text2CharHeight = 4; s.text2Offset = 2; }},
        {"text3CharWidth", [](kelvarion_seal& s) { s.text3CharWidth = 3.2; }},
        {"text3CharHeight", [](kelvarion_seal& s) { s.text3CharHeight = 3.6; }},
        {"text3Offset", [](kelvarion_seal& s) { s.text3Offset = 1.5; }},
        {"text3ArcAngle", [](kelvarion_seal& s) { s.text3ArcAngle = 0; }},
        {"emblem none", [](kelvarion_seal& s) { s.emblem = 0; }},
        {"emblem picture", [](kelvarion_seal& s) { s.emblem = 1; }},
        {"colour", [](kelvarion_seal& s) { s.colour = 0x1020D0; }},
        {"dpi", [](kelvarion_seal& s) { s.dpi = 203; }},
    };
    const kelvarion_seal base = company();
    const InkRows baseInk = renderInk(context_.get(), base);
    ASSERT_GT(inkCount(baseInk), 1000u);
    ASSERT_EQ(baseInk, makeSealInk(base, 1));
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.field);
        kelvarion_seal seal = base;
        c.change(seal);
        const uint32_t makeSealEmblem =
            seal.emblem == KELVARION_EMBLEM_STAR ? makeSealStar(seal) : seal.emblem == 1 ? 2 : 0;
        const InkRows ink = renderInk(context_.get(), seal);
        ASSERT_FALSE(ink.pixels.empty()) << kelvarion_context_message(context_.get());
        EXPECT_EQ(ink, makeSealInk(seal, makeSealEmblem));
        // A null face is the Song face, as 宋体 is; a colour changes no ink.
        if (std::string(c.field) != "colour" && std::string(c.field) != "face empty") {
            EXPECT_NE(ink, baseInk);  // the change shows
        }
    }
}

TEST_F(SealInterface, RgbaIsTheSealColourWithTheInkAsAlpha) {
    const kelvarion_seal seal = company();
    kelvarion_image* ink = nullptr;
    kelvarion_image* rgba = nullptr;
    ASSERT_EQ(kelvarion_render(context_.get(), &seal, KELVARION_FORMAT_INK, &ink), KELVARION_OK);
    ASSERT_EQ(kelvarion_render(context_.get(), &seal, KELVARION_FORMAT_RGBA, &rgba), KELVARION_OK);
    const ImageHandle inkOwned(ink), rgbaOwned(rgba);
    // 42 mm at 300 dpi.
    EXPECT_EQ(ink->width, 496u);
    EXPECT_EQ(ink->height, 496u);
    EXPECT_EQ(ink->stride, 496u);
    EXPECT_EQ(rgba->stride, 4u * 496u);
    EXPECT_EQ(rgba->colour, 0xFF0000u);
    EXPECT_EQ(rgba->dpi, 300u);
    for (uint32_t y = 0; y < ink->height; y += 7) {
        for (uint32_t x = 0; x < ink->width; x += 3) {
            const uint8_t* p = rgba->pixels + y * rgba->stride + 4 * x;
            ASSERT_EQ(p[0], 0xFF);
            ASSERT_EQ(p[1], 0);
            ASSERT_EQ(p[2], 0);
            ASSERT_EQ(p[3], ink->pixels[y * ink->stride + x]);
        }
    }
    // Top row first: the top of the border is ink in the first rows, the
    // middle of the star under the centre.
    EXPECT_EQ(ink->pixels[0], 0);
    EXPECT_EQ(ink->pixels[1 * ink->stride + 248], 255);
    EXPECT_EQ(ink->pixels[248 * ink->stride + 248], 255);
}

TEST_F(SealInterface, ACharacterBeyondGbkIsDrawnWhenAFontHasIt) {
    kelvarion_seal seal = company();
    seal.face = "黑体";
    seal.text1 = "𠮷";  // U+20BB7, a surrogate pair in UTF-16: one character at the top
    const InkRows with = renderInk(context_.get(), seal);
    ASSERT_FALSE(with.pixels.empty()) << kelvarion_context_message(context_.get());
    seal.text1 = "";
    const InkRows without = renderInk(context_.get(), seal);
    EXPECT_GT(inkCount(with), inkCount(without) + 500);
}

TEST_F(SealInterface, MakeSealIsTheProcessWideContextOfTheSameCode) {
    // The process-wide state is a seal context: its drawing context and its
    // emblems are those AddImage and MakeSeal use.
    EXPECT_EQ(library::g_library.emblems.size(), 2u);
    const kelvarion_seal seal = company();
    const InkRows drawn = makeSealInk(seal, 1);
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_NE(MakeSeal(0, nullptr, nullptr, nullptr, nullptr, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0, 96, &pixels, &w, &h),
              nullptr);
    EXPECT_EQ(pixels, library::g_library.context.outputBits);
    EXPECT_EQ(drawn, renderInk(context_.get(), seal));
}

}  // namespace
}  // namespace kelvarion::test
