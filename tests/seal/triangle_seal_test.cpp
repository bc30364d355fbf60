/*
 * Checks how the triangular seal is drawn by recording its GDI calls and comparing them, as short
 * text lines, with coordinates worked out by hand. The tests start from one worked example, or
 * from that example with a box and three texts added, then change a few fields. They render
 * through test::recordSeal, except for one that calls drawTriangleSeal with a geometry it has
 * altered itself. The draw observer and the forced failures are set through gdi functions outside
 * the fixture, so it resets them after each test. Expected coordinates are canvas pixels, twice
 * the output size.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "library/library.h"
#include "support/draw_recorder.h"
#include "seal/shapes.h"

namespace kelvarion::seal {
namespace {

using gdi::Operation;
using test::mm;
using Trace = std::vector<std::string>;

// The recorder takes the shape as a plain integer, hence the cast from the enum.
constexpr int32_t kTriangle = static_cast<int32_t>(SealShape::Triangle);

// The worked example: W 1062, H 944, B 28, G 10 (cx 531, t 314).
SealParameters workedExample() {
    // The block supplies what is not set here. mm(n) yields the length that converts to n canvas
    // pixels, so mm(28) shows up in the trace as a pen of 28.
    SealParameters p = test::sealBlock();
    p.width = mm(1062);
    p.height = mm(944);
    p.borderWidth = mm(28);
    p.innerBorderGap = mm(10);
    return p;
}

// The worked example with a box and all three texts.
SealParameters fullTriangle() {
    SealParameters p = workedExample();
    // The pen width comes off both sizes so that the stroke stays inside the box: 200 - 4 = 196
    // puts the edges at 531 - 98 = 433 and 531 + 98 = 629.
    p.barWidth = mm(200);
    p.barHeight = mm(100);
    p.barPenWidth = mm(4);
    p.barOffset = mm(6);
    test::setText(p.text1, u"AB");
    // Fonts are created with half the character width and the full height: 40 becomes w=20, and 50
    // and 36 become 25 and 18.
    p.text1CharWidth = mm(40);
    p.text1CharHeight = mm(60);
    p.text1Offset = mm(4);
    test::setText(p.text2, u"CD");
    p.text2CharWidth = mm(50);
    p.text2CharHeight = mm(70);
    p.text2Offset = mm(8);
    test::setText(p.text3, u"XYZ");
    p.text3CharWidth = mm(36);
    p.text3CharHeight = mm(48);
    p.text3Offset = mm(2);
    return p;
}

// The path runs along the middle of the border, B / 2 = 14 inside the canvas: 1062 - 14 = 1048 on
// the right, 944 - 14 = 930 at the tip, which points down. The last line closes the figure.
const Trace kOutline = {"pen 28", "move 14,14", "line 1048,14", "line 531,930", "line 14,14"};
// There is no pen entry because the outline's pen is still in use. The top is at B + G + B / 2 =
// 28 + 10 + 14 = 52, and the corners mirror each other: 1062 - 78 = 984.
const Trace kInnerOutline = {"move 78,52", "line 984,52", "line 531,851", "line 78,52"};

// Keeps the order of the parts, so an expected trace also fixes which group is drawn first.
Trace concat(std::initializer_list<Trace> parts) {
    Trace all;
    for (const Trace& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class TriangleSeal : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so neither an observer nor a forced failure carries over
    // into the next test.
    void TearDown() override {
        gdi::setDrawObserver({});
        gdi::failOperation(Operation::CreatePen, -1);
    }
};

TEST_F(TriangleSeal, DrawsOutlinesBoxAndTextsInOrder) {
    const test::RecordedSeal seal = test::recordSeal(kTriangle, fullTriangle());
    ASSERT_EQ(seal.dc, seal.outputDc);
    // The canvas is reduced by two for the output: 1062 / 2 = 531 and 944 / 2 = 472.
    EXPECT_EQ(seal.width, 531);
    EXPECT_EQ(seal.height, 472);
    // Box around (531, 314 + 6), pen 4; text 1 from the text top 66; text 2
    // under the box at 314 + 50 + 6 + 8; text 3 from 378 + 70 + 2, one unit
    // per call, 48 apart.
    EXPECT_EQ(seal.trace(), concat({kOutline, kInnerOutline,
                                    {"pen 4", "rect 433,272,629,368",
                                     "font h=60 w=20 e=0 700", "text 531,70 AB",
                                     "font h=70 w=25 e=0 900", "text 531,378 CD",
                                     "font h=48 w=18 e=0 700", "text 531,450 X", "text 531,498 Y",
                                     "text 531,546 Z"}}));
    // The trace lines do not show the device context, so it is checked here call by call.
    for (const gdi::DrawCall& call : seal.only({Operation::MoveToEx, Operation::LineTo, Operation::Rectangle,
                                                Operation::TextOutW})) {
        EXPECT_EQ(call.dc, seal.canvasDc);
    }
}

TEST_F(TriangleSeal, OutlineSwitches) {
    // The text top depends on which outlines exist: 0 without a border, B with the outer one only,
    // 2B + G with both.
    const struct {
        const char* name;
        double borderWidth;
        double innerBorderGap;
        Trace expected;
    } cases[] = {
        {"no gap: outline only, text top B", mm(28), 0.0, concat({kOutline, {"text 531,28 AB"}})},
        // 0.05 mm is half an image pixel: 0 canvas pixels, but not 0 mm, so
        // the inner outline is drawn with g = B and the text top is 2B.
        {"gap converting to 0 px", mm(28), 0.05,
         concat({kOutline, {"move 61,42", "line 1001,42", "line 531,870", "line 61,42", "text 531,56 AB"}})},
        // Without a border there is no outline at all, whatever the gap.
        {"B = 0", 0.0, mm(10), {"text 531,0 AB"}},
        {"B converting to 0 px", 0.05, mm(10), {"text 531,0 AB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SealParameters p = workedExample();
        p.borderWidth = c.borderWidth;
        p.innerBorderGap = c.innerBorderGap;
        // Text 1 has no offset here, so its y is the text top itself.
        test::setText(p.text1, u"AB");
        const test::RecordedSeal seal = test::recordSeal(kTriangle, p);
        ASSERT_NE(seal.dc, nullptr);
        // Pens are part of the comparison, so the cases without a border also prove that no pen is
        // created.
        EXPECT_EQ(seal.trace({Operation::CreatePen, Operation::MoveToEx, Operation::LineTo, Operation::TextOutW}),
                  c.expected);
    }
}

TEST_F(TriangleSeal, TextsArePlacedFromTheBoxAlsoWithoutIt) {
    SealParameters p = fullTriangle();
    // A width of 0 mm drops the box and its pen, but the height and offset still count: text 2
    // stays at 314 + 50 + 6 + 8 = 378.
    p.barWidth = 0.0;
    const test::RecordedSeal seal = test::recordSeal(kTriangle, p);
    ASSERT_NE(seal.dc, nullptr);
    EXPECT_TRUE(seal.only({Operation::Rectangle}).empty());
    EXPECT_EQ(seal.only({Operation::CreatePen}).size(), 1u);  // the outline's only
    EXPECT_EQ(seal.trace({Operation::TextOutW}),
              (Trace{"text 531,70 AB", "text 531,378 CD", "text 531,450 X", "text 531,498 Y", "text 531,546 Z"}));

    // A width of 0.05 mm converts to 0 pixels but still draws the box.
    p.barWidth = 0.05;
    // Taking the pen of 4 from 0 pixels leaves -4, half of it -2, so the left edge 533 ends up
    // right of the right edge 529.
    const test::RecordedSeal thin = test::recordSeal(kTriangle, p);
    EXPECT_EQ(thin.trace({Operation::Rectangle}), (Trace{"rect 533,272,529,368"}));
}

TEST_F(TriangleSeal, NegativeOffsetsMoveUp) {
    SealParameters p = fullTriangle();
    // The text top is 66, so text 1 lands at 66 - 70 = -4: positions above the canvas are not
    // clamped.
    p.text1Offset = mm(-70);
    p.barOffset = mm(-20);
    p.text2Offset = mm(-8);
    p.text3Offset = mm(-2);
    const test::RecordedSeal seal = test::recordSeal(kTriangle, p);
    // Box around (531, 294); text 2 at 314 + 50 - 20 - 8; text 3 from 336 + 70 - 2.
    EXPECT_EQ(seal.trace({Operation::Rectangle, Operation::TextOutW}),
              (Trace{"rect 433,246,629,342", "text 531,-4 AB", "text 531,336 CD", "text 531,404 X",
                     "text 531,452 Y", "text 531,500 Z"}));
}

TEST_F(TriangleSeal, EmptyTextsMakeNoFontButText3AlwaysDoes) {
    SealParameters p = fullTriangle();
    test::setText(p.text1, u"");
    test::setText(p.text2, u"");
    test::setText(p.text3, u"");
    const test::RecordedSeal seal = test::recordSeal(kTriangle, p);
    ASSERT_NE(seal.dc, nullptr);
    EXPECT_EQ(seal.trace({Operation::CreateFontW, Operation::TextOutW}), (Trace{"font h=48 w=18 e=0 700"}));
}

TEST_F(TriangleSeal, Text3IsDrawnOneCharacterPerCall) {
    SealParameters p = fullTriangle();
    // An ideograph, a surrogate pair (one character) and another ideograph.
    test::setText(p.text3, u"\u5370\U00020000\u5370");
    const test::RecordedSeal seal = test::recordSeal(kTriangle, p);
    const test::Calls texts = seal.only({Operation::TextOutW});
    // Text 1 and text 2 take one call each, so the characters of text 3 start at index 2.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[2].text, u"\u5370");
    EXPECT_EQ(texts[3].text, u"\U00020000");
    EXPECT_EQ(texts[4].text, u"\u5370");
    // The step counts characters, not UTF-16 units: the last one sits at 450 + 96 = 546, where
    // counting units would give 594.
    EXPECT_EQ(texts[4].y1, 450 + 2 * 48);
}

TEST_F(TriangleSeal, PenOrFontFailureStopsTheDrawing) {
    const struct {
        const char* name;
        Operation operation;
        // How many calls of the operation succeed before the failing one; 1 for CreatePen lets the
        // outline pen through and fails the box pen.
        int skip;
        std::size_t callsDrawn;  // strokes, figures and texts drawn before the failure
    } cases[] = {
        {"outline pen", Operation::CreatePen, 0, 0},
        {"box pen", Operation::CreatePen, 1, 6},
        {"text 1 font", Operation::CreateFontW, 0, 7},
        {"text 2 font", Operation::CreateFontW, 1, 8},
        {"text 3 font", Operation::CreateFontW, 2, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gdi::failOperation(c.operation, c.skip);
        const test::RecordedSeal seal = test::recordSeal(kTriangle, fullTriangle());
        EXPECT_EQ(seal.dc, nullptr);
        EXPECT_TRUE(seal.outputsUntouched());
        // MoveToEx is left out of the count: the two outlines give 6 lines, the box makes it 7,
        // text 1 makes it 8 and text 2 makes it 9.
        EXPECT_EQ(seal.only({Operation::LineTo, Operation::Rectangle, Operation::TextOutW}).size(), c.callsDrawn);
    }
}

TEST_F(TriangleSeal, EmptyText3FontFailureStillFails) {
    SealParameters p = workedExample();
    // The worked example has no texts, so the only font that can fail is the one text 3 creates
    // even when empty.
    gdi::failOperation(Operation::CreateFontW);
    const test::RecordedSeal seal = test::recordSeal(kTriangle, p);
    EXPECT_EQ(seal.dc, nullptr);
    EXPECT_TRUE(seal.outputsUntouched());
}

// Sizes that make the trigonometry degenerate or the sums wrap give defined
// coordinates (the sanitizer build checks that nothing overflows).
TEST_F(TriangleSeal, DegenerateGeometryIsDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {5e7, 1e8, -1e8, 1.1e8, -0.3, nan, std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(bad);
        SealParameters p = fullTriangle();
        // Width and height keep their values, so a canvas exists and the bad lengths reach the
        // drawing.
        for (double* field : {&p.borderWidth, &p.innerBorderGap, &p.barWidth, &p.barPenWidth, &p.barHeight,
                              &p.barOffset, &p.text1CharWidth, &p.text1CharHeight, &p.text1Offset,
                              &p.text2CharWidth, &p.text2CharHeight, &p.text2Offset, &p.text3CharWidth,
                              &p.text3CharHeight, &p.text3Offset}) {
            *field = bad;
        }
        const test::RecordedSeal seal = test::recordSeal(kTriangle, p);
        EXPECT_EQ(seal.dc, seal.outputDc);
    }

    // W or H of 0 never reaches the drawing through renderSeal (no canvas),
    // but the drawing itself copes: atan(0 / 0) is NaN, atan(H / 0) a quarter turn.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 944}, std::pair{1062, 0}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        const SealParameters p = workedExample();  // the geometry points into it
        test::TestContext context;
        SealGeometry g = convertGeometry(p, context.drawing.canvasDc);
        // The zero sizes replace the converted ones, which gets past the check that would refuse
        // the canvas.
        g.canvasWidth = w;
        g.canvasHeight = h;
        test::DrawRecorder recorder;
        EXPECT_TRUE(drawTriangleSeal(g));
        // B and G are not 0, so both outlines are still drawn with three lines each, whatever
        // their coordinates become.
        EXPECT_EQ(recorder.only({Operation::LineTo}).size(), 6u);
    }
}

TEST_F(TriangleSeal, NoSealWithoutASize) {
    SealParameters p = fullTriangle();
    p.width = 0.0;
    EXPECT_EQ(test::recordSeal(kTriangle, p).dc, nullptr);
}

}  // namespace
}  // namespace kelvarion::seal
