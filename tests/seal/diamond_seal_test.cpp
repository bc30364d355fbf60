/*
 * Renders diamond seals while recording the drawing calls, and compares those calls, written as
 * short strings, with worked coordinates. The expected order is outer outline, inner outline, box,
 * text 1, text 2, and a pen or font that cannot be made ends the drawing at that point. The tests
 * start from fullDiamond and change fields to switch parts off or to feed in extreme values.
 * Coordinates are canvas pixels, two for each pixel of the returned image in both directions.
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

constexpr int32_t kDiamond = static_cast<int32_t>(SealShape::Diamond);

// The worked example: W 1180, H 708, B 22, G 10 (centre 590, 354), with a
// box shifted up by 10 and both texts.
SealParameters fullDiamond() {
    // mm(n) gives a length that converts to n canvas pixels. That conversion yields even numbers,
    // so the sizes here have to be even; an odd one could not come back unchanged.
    SealParameters p = test::sealBlock();
    p.width = mm(1180);
    p.height = mm(708);
    p.borderWidth = mm(22);
    p.innerBorderGap = mm(10);
    // The box is drawn half a pen width inside its nominal size: 300 by 120 around (590, 344)
    // spans 440,284 to 740,404, and the pen of 6 brings that in to 443,287 and 737,401.
    p.barWidth = mm(300);
    p.barHeight = mm(120);
    p.barPenWidth = mm(6);
    p.barOffset = mm(-10);
    test::setText(p.text1, u"AB");
    // The font gets half the character width, so 40 here shows up as w=20 in the trace.
    p.text1CharWidth = mm(40);
    p.text1CharHeight = mm(80);
    p.text1Offset = mm(-4);
    test::setText(p.text2, u"CD");
    p.text2CharWidth = mm(30);
    p.text2CharHeight = mm(50);
    p.text2Offset = mm(6);
    test::setText(p.text3, u"ignored");
    p.text3CharWidth = mm(30);
    p.text3CharHeight = mm(30);
    return p;
}

// The corners lie half the border width, 22 / 2 = 11, in from the middle of each canvas edge: 1180
// - 11 = 1169 and 708 - 11 = 697. The last point repeats the first to close the figure.
const Trace kOutline = {"pen 22", "move 11,354", "line 590,11", "line 1169,354", "line 590,697", "line 11,354"};
const Trace kInnerOutline = {"move 73,354", "line 590,48", "line 1107,354", "line 590,660", "line 73,354"};

Trace concat(std::initializer_list<Trace> parts) {
    Trace all;
    for (const Trace& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class DiamondSeal : public ::testing::Test {
protected:
    // The observer is set outside the fixture and would outlive the test. TearDown also runs after
    // a fatal assertion has left the test body early, so the next test does not inherit it.
    void TearDown() override {
        gdi::setDrawObserver({});
        gdi::failOperation(Operation::CreatePen, -1);
    }
};

TEST_F(DiamondSeal, DrawsOutlinesBoxAndTextsInOrder) {
    const test::RecordedSeal seal = test::recordSeal(kDiamond, fullDiamond());
    ASSERT_EQ(seal.dc, seal.outputDc);
    EXPECT_EQ(seal.width, 590);
    EXPECT_EQ(seal.height, 354);
    // Box around (590, 344); text 1's cells end at the box's top edge
    // (344 - 60 - 80, moved up 4); text 2 starts under it (344 + 60 + 6).
    // Text 3 is not drawn and makes no font.
    EXPECT_EQ(seal.trace(), concat({kOutline, kInnerOutline,
                                    {"pen 6", "rect 443,287,737,401", "font h=80 w=20 e=0 700", "text 590,200 AB",
                                     "font h=50 w=15 e=0 700", "text 590,410 CD"}}));
    for (const gdi::DrawCall& call :
         seal.only({Operation::MoveToEx, Operation::LineTo, Operation::Rectangle, Operation::TextOutW})) {
        EXPECT_EQ(call.dc, seal.canvasDc);
    }
}

TEST_F(DiamondSeal, OutlineSwitches) {
    const struct {
        const char* name;
        double width, height, borderWidth, innerBorderGap;
        Trace expected;
    } cases[] = {
        {"no gap: outline only", mm(1180), mm(708), mm(22), 0.0, kOutline},
        // 0.05 mm converts to 0 pixels but is not 0: g = B = 22 gives
        // 22 / sin(alpha) = 42.76 and 22 / sin(q - alpha) = 25.66.
        {"gap converting to 0 px", mm(1180), mm(708), mm(22), 0.05,
         concat({kOutline, {"move 53,354", "line 590,36", "line 1127,354", "line 590,672", "line 53,354"}})},
        // A square: equal insets g * sqrt(2) = 45.25 for g = 32.
        {"square", mm(800), mm(800), mm(22), mm(10),
         {"pen 22", "move 11,400", "line 400,11", "line 789,400", "line 400,789", "line 11,400", "move 56,400",
          "line 400,56", "line 744,400", "line 400,744", "line 56,400"}},
        {"B = 0", mm(1180), mm(708), 0.0, mm(10), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SealParameters p = fullDiamond();
        p.width = c.width;
        p.height = c.height;
        p.borderWidth = c.borderWidth;
        p.innerBorderGap = c.innerBorderGap;
        // Without a box, the outline's pen is the only one that can appear in the trace. The B = 0
        // case expects nothing at all: the inner outline depends on the outer border even when a
        // gap is set.
        p.barWidth = 0.0;
        const test::RecordedSeal seal = test::recordSeal(kDiamond, p);
        ASSERT_NE(seal.dc, nullptr);
        EXPECT_EQ(seal.trace({Operation::CreatePen, Operation::MoveToEx, Operation::LineTo}), c.expected);
    }
}

TEST_F(DiamondSeal, TextsKeepTheirPlacesWithoutBoxOrOutline) {
    SealParameters p = fullDiamond();
    // A bar width of 0 drops the box, but the bar's height and offset still place the texts, so y
    // stays 344 - 60 - 80 - 4 = 200 and 344 + 60 + 6 = 410.
    p.barWidth = 0.0;
    p.borderWidth = 0.0;
    const test::RecordedSeal seal = test::recordSeal(kDiamond, p);
    ASSERT_NE(seal.dc, nullptr);
    EXPECT_EQ(seal.trace(), (Trace{"font h=80 w=20 e=0 700", "text 590,200 AB", "font h=50 w=15 e=0 700",
                                   "text 590,410 CD"}));
}

TEST_F(DiamondSeal, EmptyTextsMakeNoFont) {
    SealParameters p = fullDiamond();
    test::setText(p.text1, u"");
    test::setText(p.text2, u"");
    const test::RecordedSeal seal = test::recordSeal(kDiamond, p);
    ASSERT_NE(seal.dc, nullptr);
    EXPECT_TRUE(seal.only({Operation::CreateFontW, Operation::TextOutW}).empty());
}

TEST_F(DiamondSeal, PenOrFontFailureStopsTheDrawing) {
    const struct {
        const char* name;
        Operation operation;
        // The number of calls that succeed before the failing one. The outlines share the first
        // pen, so the box pen is the second; by then 2 x 4 lines are drawn, the box makes 9 and
        // text 1 makes 10. MoveToEx is not counted.
        int skip;
        std::size_t callsDrawn;  // lines, figures and texts drawn before the failure
    } cases[] = {
        {"outline pen", Operation::CreatePen, 0, 0},
        {"box pen", Operation::CreatePen, 1, 8},
        {"text 1 font", Operation::CreateFontW, 0, 9},
        {"text 2 font", Operation::CreateFontW, 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gdi::failOperation(c.operation, c.skip);
        const test::RecordedSeal seal = test::recordSeal(kDiamond, fullDiamond());
        EXPECT_EQ(seal.dc, nullptr);
        EXPECT_TRUE(seal.outputsUntouched());
        EXPECT_EQ(seal.only({Operation::LineTo, Operation::Rectangle, Operation::TextOutW}).size(), c.callsDrawn);
    }
}

TEST_F(DiamondSeal, DegenerateGeometryIsDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {5e7, 1e8, -1e8, 1.1e8, -0.3, nan, std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(bad);
        SealParameters p = fullDiamond();
        // Each bad value goes into all of these fields at once. Width and height are left alone,
        // so a canvas can still be made and the render has to succeed.
        for (double* field : {&p.borderWidth, &p.innerBorderGap, &p.barWidth, &p.barPenWidth, &p.barHeight,
                              &p.barOffset, &p.text1CharWidth, &p.text1CharHeight, &p.text1Offset,
                              &p.text2CharWidth, &p.text2CharHeight, &p.text2Offset}) {
            *field = bad;
        }
        const test::RecordedSeal recorded = test::recordSeal(kDiamond, p);
        EXPECT_EQ(recorded.dc, recorded.outputDc);
    }

    // W or H of 0 never reaches the drawing through renderSeal (no canvas),
    // but the drawing itself copes: atan(0 / 0) is NaN, and a flat rhombus
    // divides by a sine of (nearly) 0, so the insets are out of range.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 708}, std::pair{1180, 0}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        const SealParameters p = fullDiamond();  // the geometry points into it
        test::TestContext context;
        // Converting ordinary parameters first fills in the rest of the geometry. Overwriting just
        // the canvas size afterwards brings the drawing to the zero cases without going through
        // renderSeal.
        SealGeometry g = convertGeometry(p, context.drawing.canvasDc);
        g.canvasWidth = w;
        g.canvasHeight = h;
        test::DrawRecorder recorder;
        EXPECT_TRUE(drawDiamondSeal(g));
        // Two closed outlines of four lines each: insets out of range change where the lines go,
        // not how many are drawn.
        EXPECT_EQ(recorder.only({Operation::LineTo}).size(), 8u);
    }
}

}  // namespace
}  // namespace kelvarion::seal
