#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "drawing/draw_observer.h"
#include "library/library.h"
#include "kelvarion.h"
#include "parameters/convert_text.h"
#include "seal/emblem.h"
#include "support/backend_inspection.h"

namespace kelvarion::seal {
namespace {

using namespace gdi;  // the constants (macros of <windows.h> on Windows)
using library::g_library;
using gdi::DrawCall;
using gdi::Operation;

// A round seal at 254 dpi, where 1 mm is 20 canvas pixels.
struct RoundSeal {
    double width = 40, height = 40, border = 1.2;
    double text1Width = 4, text1Height = 4, text1Offset = 0.8, text1Angle = 240;
    double innerGap = 0, emblemSize = 0, barWidth = 0, barPen = 0, barOffset = 0;
    double text2Width = 3, text2Height = 4, text2Offset = 1;
    double text3Width = 3, text3Height = 3, text3Offset = 0.5, text3Angle = 0;
    std::string text1, text2, text3;  // GBK
    uint32_t emblem = 0;

    HDC render(uint8_t** pixels = nullptr) const {
        uint8_t* p;
        int32_t w, h;
        return MakeSeal(1, "SimSun", text1.c_str(), text2.c_str(), text3.c_str(), width, height, border,
                        text1Width, text1Height, text1Offset, text1Angle, innerGap, emblemSize, barWidth,
                        barPen, 0, barOffset, text2Width, text2Height, text2Offset, text3Width, text3Height,
                        text3Offset, text3Angle, emblem, 0xFF, 254, pixels ? pixels : &p, &w, &h);
    }
};

class RoundSealDrawing : public ::testing::Test {
public:
    struct Placed {
        int32_t x, y, escapement;
    };

protected:
    void SetUp() override {
        gdi::setDrawObserver([this](const DrawCall& call) {
            if (call.dc == g_library.context.canvasDc || call.operation == Operation::CreateFontW ||
                call.operation == Operation::CreatePen) {
                calls_.push_back(call);
            }
        });
    }
    void TearDown() override {
        gdi::setDrawObserver({});
        gdi::failOperation(Operation::CreateFontW, -1);
    }
    std::vector<DrawCall> of(Operation operation) const {
        std::vector<DrawCall> result;
        for (const DrawCall& c : calls_) {
            if (c.operation == operation) result.push_back(c);
        }
        return result;
    }
    std::vector<Placed> placed() const {
        std::vector<Placed> result;
        for (const DrawCall& c : of(Operation::TextOutW)) result.push_back({c.x1, c.y1, c.font.escapement});
        return result;
    }
    std::vector<DrawCall> calls_;
};

bool operator==(const std::vector<std::array<int32_t, 3>>& expected, const std::vector<RoundSealDrawing::Placed>& actual) {
    if (expected.size() != actual.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != std::array<int32_t, 3>{actual[i].x, actual[i].y, actual[i].escapement}) return false;
    }
    return true;
}

std::string repeat(const char* gbk, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += gbk;
    return s;
}

TEST_F(RoundSealDrawing, CircleBorderAndUpperArc) {
    RoundSeal seal;
    seal.text1 = repeat("\xD5\xC2", 5);
    ASSERT_NE(seal.render(), nullptr);
    const auto ellipses = of(Operation::Ellipse);
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ((std::array{ellipses[0].x1, ellipses[0].y1, ellipses[0].x2, ellipses[0].y2}),
              (std::array{12, 12, 788, 788}));
    EXPECT_EQ(ellipses[0].penWidth, 24);
    const std::vector<std::array<int32_t, 3>> expected = {
        {42, 437, 960}, {133, 160, 480}, {400, 40, 0}, {667, 160, -480}, {758, 437, -960}};
    EXPECT_TRUE(expected == placed());
    for (const DrawCall& c : of(Operation::TextOutW)) {
        EXPECT_EQ(c.text.size(), 1u);
        EXPECT_EQ(c.textAlign, TA_CENTER | TA_TOP);
        EXPECT_EQ(c.font.weight, 900);
        EXPECT_EQ(c.font.height, 80);
        EXPECT_EQ(c.font.width, 40);
        EXPECT_EQ(c.font.face, u"SimSun");
        EXPECT_EQ(c.font.charSet, 134);
    }
    // One font per character, made before the character is drawn.
    EXPECT_EQ(of(Operation::CreateFontW).size(), 5u);
}

TEST_F(RoundSealDrawing, OvalUpperArcAccumulatesTheAngle) {
    RoundSeal seal;
    seal.width = 45;
    seal.height = 30;
    seal.text1Angle = 200;
    seal.text1 = repeat("\xD5\xC2", 4);
    ASSERT_NE(seal.render(), nullptr);
    const std::vector<std::array<int32_t, 3>> expected = {
        {73, 199, 750}, {334, 51, 250}, {566, 51, -249}, {827, 199, -749}};
    EXPECT_TRUE(expected == placed());
}

TEST_F(RoundSealDrawing, OvalLowerArcStandsOnTheEllipse) {
    RoundSeal seal;
    seal.width = 45;
    seal.height = 30;
    seal.text3 = "ABC";
    seal.text3Angle = 60;
    seal.text3Offset = 0.8;
    ASSERT_NE(seal.render(), nullptr);
    const std::vector<std::array<int32_t, 3>> expected = {{358, 553, -200}, {450, 560, 0}, {542, 553, 199}};
    EXPECT_TRUE(expected == placed());
    const auto aligns = of(Operation::SetTextAlign);
    ASSERT_FALSE(aligns.empty());
    EXPECT_EQ(aligns.back().textAlign, TA_CENTER | TA_BOTTOM);
    for (const DrawCall& c : of(Operation::TextOutW)) EXPECT_EQ(c.font.weight, 700);
}

// Over more than a half turn the outer characters of the lower arc pass the
// horizontal axis and stand above the centre, still on the ellipse.
TEST_F(RoundSealDrawing, LowerArcBeyondAHalfTurnRisesAboveTheCentre) {
    RoundSeal seal;
    seal.text3 = "ABC";
    seal.text3Angle = 300;  // r3 = 360 + 16 - 10 = 366
    ASSERT_NE(seal.render(), nullptr);
    const std::vector<std::array<int32_t, 3>> expected = {{40, 337, -1000}, {400, 766, 0}, {760, 337, 999}};
    EXPECT_TRUE(expected == placed());
}

TEST_F(RoundSealDrawing, StraightLinesFollowTheEmblemSquare) {
    for (bool withText2 : {true, false}) {
        for (uint32_t emblem : {0u, 7u}) {
            SCOPED_TRACE(std::to_string(withText2) + " " + std::to_string(emblem));
            calls_.clear();
            RoundSeal seal;
            seal.emblemSize = 14;
            seal.emblem = emblem;  // 7 is beyond the list: no emblem, same places
            seal.text2 = withText2 ? "AB" : "";
            seal.text3 = "CD";
            ASSERT_NE(seal.render(), nullptr);
            const auto texts = of(Operation::TextOutW);
            ASSERT_EQ(texts.size(), withText2 ? 2u : 1u);
            if (withText2) {
                EXPECT_EQ(texts[0].y1, 560);
                EXPECT_EQ(texts[0].text, u"AB");
            }
            EXPECT_EQ(texts.back().x1, 400);
            EXPECT_EQ(texts.back().y1, 650);
            EXPECT_EQ(texts.back().text, u"CD");
            EXPECT_EQ(texts.back().font.escapement, 0);
        }
    }
}

TEST_F(RoundSealDrawing, OneCharacterStandsUprightAndAnEmptyTextMakesNoFont) {
    RoundSeal seal;
    seal.text1 = "\xD5\xC2";
    seal.text1Angle = 300;
    ASSERT_NE(seal.render(), nullptr);
    const std::vector<std::array<int32_t, 3>> expected = {{400, 40, 0}};
    EXPECT_TRUE(expected == placed());

    calls_.clear();
    seal.text1.clear();
    ASSERT_NE(seal.render(), nullptr);
    EXPECT_TRUE(of(Operation::CreateFontW).empty());
    EXPECT_TRUE(of(Operation::TextOutW).empty());
}

// A character at angle 0 (the middle one of an odd-length arc, on either
// arc) is placed without dividing by zero: a host that unmasks zero-divide
// would trap there. The flag is cleared as each character's font is made
// and looked at when the character is drawn, which is where it is placed.
TEST_F(RoundSealDrawing, CharactersAtAngleZeroArePlacedWithoutDividingByZero) {
    int divided = 0, drawn = 0;
    gdi::setDrawObserver([&](const DrawCall& call) {
        if (call.operation == Operation::CreateFontW) std::feclearexcept(FE_DIVBYZERO);
        if (call.operation == Operation::TextOutW) {
            ++drawn;
            divided += std::fetestexcept(FE_DIVBYZERO) != 0;
        }
    });
    RoundSeal seal;
    seal.text1 = repeat("\xD5\xC2", 5);
    seal.text3 = "\xD5\xC2";
    seal.text3Angle = 60;
    ASSERT_NE(seal.render(), nullptr);
    EXPECT_EQ(drawn, 6);
    EXPECT_EQ(divided, 0);
}

TEST_F(RoundSealDrawing, InnerBorderIsTestedInMillimetresAndNeedsAnOuterBorder) {
    RoundSeal seal;
    seal.text1 = "\xD5\xC2";
    seal.innerGap = 0.01;  // 0 canvas pixels: still drawn, against the outer line
    ASSERT_NE(seal.render(), nullptr);
    auto ellipses = of(Operation::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    EXPECT_EQ((std::array{ellipses[1].x1, ellipses[1].y1, ellipses[1].x2, ellipses[1].y2}),
              (std::array{36, 36, 764, 764}));
    EXPECT_EQ(ellipses[1].penWidth, 24);
    EXPECT_EQ(of(Operation::TextOutW)[0].y1, 400 - (360 - 24));  // radii reduced by border + gap

    calls_.clear();
    seal.border = 0.01;  // 0 canvas pixels: neither border, radii not reduced
    seal.innerGap = 1;
    ASSERT_NE(seal.render(), nullptr);
    EXPECT_TRUE(of(Operation::Ellipse).empty());
    EXPECT_EQ(of(Operation::TextOutW)[0].y1, 400 - 384);
}

TEST_F(RoundSealDrawing, BarIsALineThroughTheCentre) {
    RoundSeal seal;
    seal.barWidth = 20;
    seal.barPen = 0.6;
    seal.barOffset = -1;
    ASSERT_NE(seal.render(), nullptr);
    const auto lines = of(Operation::LineTo);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ((std::array{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}), (std::array{200, 380, 600, 380}));
    EXPECT_EQ(lines[0].penWidth, 12);
}

TEST_F(RoundSealDrawing, AFontFailureEndsTheDrawingWithNull) {
    RoundSeal seal;
    seal.text1 = repeat("\xD5\xC2", 5);
    ASSERT_NE(seal.render(), nullptr);
    uint8_t* previous = g_library.context.outputBits;
    gdi::failOperation(Operation::CreateFontW, 2);  // the third character
    calls_.clear();
    EXPECT_EQ(seal.render(), nullptr);
    EXPECT_EQ(of(Operation::TextOutW).size(), 2u);
    // The new, blank image is selected; the previous one is gone.
    EXPECT_NE(g_library.context.outputBits, previous);
    for (int i = 0; i < 400 * 400; ++i) ASSERT_EQ(g_library.context.outputBits[i], 0);
}

// Radii that vanish or go negative, and arc angles of 0, +-360 and beyond
// or NaN, still give an image.
TEST_F(RoundSealDrawing, DegenerateGeometryStillRenders) {
    const double angles[] = {0, 360, -360, 1000, -1e300, std::nan("")};
    for (double angle : angles) {
        for (double offset : {0.8, 19.0, 30.0, -1e6}) {
            SCOPED_TRACE(std::to_string(angle) + " " + std::to_string(offset));
            RoundSeal seal;
            seal.text1 = repeat("\xD5\xC2", 7);
            seal.text3 = repeat("\xD5\xC2", 3);
            seal.text1Angle = angle;
            seal.text3Angle = angle;
            seal.text1Offset = offset;
            seal.text3Offset = offset;
            seal.emblemSize = offset > 0 ? offset * 10 : 0;
            EXPECT_NE(seal.render(), nullptr);
        }
    }
}

// Borders far wider than the seal (GDI spent 53 seconds on a 1000 mm one
// and did not come back from 100000 mm) and an inner border turned inside
// out around the canvas: the pixels GDI's rules give them. A border that
// wide covers the canvas; an inner ellipse whose outline lies far outside
// the canvas paints it with its white inside, the outer border included.
TEST_F(RoundSealDrawing, BordersFarBeyondTheSealGiveWhatGdiDraws) {
    const struct {
        double border, gap;
        uint8_t ink;
    } cases[] = {{1e5, 0, 255}, {1000, 0, 255}, {1.2, 1e5, 0}, {30, 40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.border) + " " + std::to_string(c.gap));
        RoundSeal seal;
        seal.border = c.border;
        seal.innerGap = c.gap;
        uint8_t* pixels = nullptr;
        ASSERT_NE(seal.render(&pixels), nullptr);
        // 40 mm at 254 dpi: 400 x 400 image pixels, rows of 400 bytes.
        int wrong = 0;
        for (int i = 0; i < 400 * 400; ++i) wrong += pixels[i] != c.ink;
        EXPECT_EQ(wrong, 0);
    }
}

class Emblems : public ::testing::Test {
protected:
    void TearDown() override {
        g_library.emblems.release();
        for (HBITMAP b : bitmaps_) test::deleteHostBitmap(b);
    }
    HBITMAP bitmap(int32_t w, int32_t h, const std::vector<uint32_t>& pixels) {
        bitmaps_.push_back(test::createHostBitmap(w, h, pixels.data()));
        return bitmaps_.back();
    }
    // Canvas pixel (x, y) of the last seal: true when black.
    static bool ink(int32_t x, int32_t y) { return gdi::GetPixel(g_library.context.canvasDc, x, y) == 0; }
    std::vector<HBITMAP> bitmaps_;
};

TEST_F(Emblems, StretchesToTheSquareByNearestNeighbour) {
    // 100 x 50: white where (bx / 3 + by) is even, so columns and rows both show.
    std::vector<uint32_t> pixels(100 * 50);
    for (int by = 0; by < 50; ++by) {
        for (int bx = 0; bx < 100; ++bx) pixels[by * 100 + bx] = (bx / 3 + by) % 2 == 0 ? 0xFFFFFF : 0x00FF00;
    }
    ASSERT_EQ(AddImage(bitmap(100, 50, pixels)), 1);
    RoundSeal seal;
    seal.border = 0;
    seal.emblemSize = 10;  // 200 canvas pixels, at (300, 300)
    seal.emblem = 1;
    ASSERT_NE(seal.render(), nullptr);
    for (int y = 0; y < 200; y += 3) {
        for (int x = 0; x < 200; x += 5) {
            const bool white = ((x / 2) / 3 + y / 4) % 2 == 0;
            ASSERT_EQ(ink(300 + x, 300 + y), !white) << x << "," << y;
        }
    }
    EXPECT_FALSE(ink(299, 300));
    EXPECT_FALSE(ink(500, 300));
}

TEST_F(Emblems, OnlyPureWhiteIsPaperAndTheSquareCoversTheBar) {
    std::vector<uint32_t> grey(16 * 16, 0xF0F0F0);
    grey[0] = 0xFFFFFF;
    ASSERT_EQ(AddImage(bitmap(16, 16, grey)), 1);
    std::vector<uint32_t> white(4 * 4, 0xFFFFFF);
    const HBITMAP paper = bitmap(4, 4, white);
    ASSERT_EQ(AddImage(paper), 1);
    ASSERT_EQ(AddImage(paper), 1);  // the same handle again: numbers 2 and 3

    RoundSeal seal;
    seal.border = 0;
    seal.emblemSize = 8;  // 160 px at (320, 320)
    seal.barWidth = 30;   // a bar through the whole seal
    seal.barPen = 1;
    // The same handle serves under both of its numbers, and every stamp puts
    // back what the emblem DC held, so the host's bitmap is free again.
    const gdi::HGDIOBJ held = gdi::GetCurrentObject(g_library.context.emblemDc, OBJ_BITMAP);
    for (uint32_t number : {1u, 2u, 3u}) {
        seal.emblem = number;
        ASSERT_NE(seal.render(), nullptr);
        EXPECT_EQ(gdi::GetCurrentObject(g_library.context.emblemDc, OBJ_BITMAP), held);
        EXPECT_EQ(ink(330, 330), number == 1);  // grey stamps black
        EXPECT_FALSE(ink(329, 329));            // bitmap pixel (0, 0) is white
        EXPECT_EQ(ink(400, 400), number == 1) << number;  // the bar inside the square is overwritten
        EXPECT_TRUE(ink(250, 400));             // and stays outside it
    }
}

TEST_F(Emblems, NumbersOutsideTheListAndDeadHandlesDrawNothing) {
    std::vector<uint32_t> black(4 * 4, 0);
    ASSERT_EQ(AddImage(bitmap(4, 4, black)), 1);
    HBITMAP freed = test::createHostBitmap(4, 4, black.data());
    test::deleteHostBitmap(freed);
    ASSERT_EQ(AddImage(freed), 1);    // 2: a stale handle
    ASSERT_EQ(AddImage(nullptr), 1);  // 3: null
    RoundSeal seal;
    seal.border = 0;
    seal.emblemSize = 8;
    for (uint32_t number : {0u, 2u, 3u, 4u, 1000u}) {
        seal.emblem = number;
        ASSERT_NE(seal.render(), nullptr);
        EXPECT_FALSE(ink(400, 400)) << number;
    }
    seal.emblem = 1;
    ASSERT_NE(seal.render(), nullptr);
    EXPECT_TRUE(ink(400, 400));
}

TEST_F(Emblems, SquaresOfZeroOrBeyondTheCanvasStayInside) {
    std::vector<uint32_t> black(4 * 4, 0);
    ASSERT_EQ(AddImage(bitmap(4, 4, black)), 1);
    for (double size : {0.0, 100.0, 1e7, -3.0}) {
        SCOPED_TRACE(size);
        RoundSeal seal;
        seal.border = 0;
        seal.emblemSize = size;
        seal.emblem = 1;
        ASSERT_NE(seal.render(), nullptr);
        EXPECT_EQ(ink(400, 400), size != 0);  // a negative size, taken unsigned, covers it all
    }
}

}  // namespace
}  // namespace kelvarion::seal
