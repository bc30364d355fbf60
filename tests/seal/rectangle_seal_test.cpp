/*
 * Renders the four rectangle shapes while recording the drawing calls, and compares the calls with
 * worked coordinates in canvas pixels. The shapes share one frame, drawn first, and differ in how
 * they place the texts: as one to three horizontal lines stacked around the centre, or as two
 * vertical columns on either side of it. The tests start from framed and change sizes, offsets or
 * texts, so the expected numbers follow from its values unless a test overrides them. A pen or
 * font that cannot be made ends the drawing, and the render then returns null.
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

// The one-line shape draws text 1, the two-line and two-column shapes draw texts 1 and 2, and the
// three-line shape draws all three. The tests rely on this when they leave the unused texts filled
// in.
constexpr int32_t kOneLine = static_cast<int32_t>(SealShape::RectangleOneLine);
constexpr int32_t kTwoLines = static_cast<int32_t>(SealShape::RectangleTwoLines);
constexpr int32_t kTwoColumns = static_cast<int32_t>(SealShape::RectangleTwoColumns);
constexpr int32_t kThreeLines = static_cast<int32_t>(SealShape::RectangleThreeLines);

// W 1000, H 600, B 20, G 8 (centre 500, 300) and three texts.
SealParameters framed() {
    SealParameters p = test::sealBlock();
    p.width = mm(1000);
    p.height = mm(600);
    p.borderWidth = mm(20);
    p.innerBorderGap = mm(8);
    test::setText(p.text1, u"AAAA");
    p.text1CharWidth = mm(120);
    p.text1CharHeight = mm(120);
    test::setText(p.text2, u"BBB");
    p.text2CharWidth = mm(100);
    p.text2CharHeight = mm(100);
    test::setText(p.text3, u"CC");
    p.text3CharWidth = mm(40);
    p.text3CharHeight = mm(40);
    // Ignored by these shapes.
    p.barWidth = mm(100);
    p.barHeight = mm(100);
    p.barPenWidth = mm(4);
    p.barOffset = mm(50);
    return p;
}

// The outer frame lies half the border in from the canvas edges, 20 / 2 = 10. The inner one lies a
// further B + G = 28 in, at 38, which gives 1000 - 38 = 962 and 600 - 38 = 562. Both are drawn
// with the same pen.
const Trace kFrame = {"pen 20", "rect 10,10,990,590", "rect 38,38,962,562"};

Trace concat(std::initializer_list<Trace> parts) {
    Trace all;
    for (const Trace& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class RectangleSeal : public ::testing::Test {
protected:
    void TearDown() override {
        gdi::setDrawObserver({});
        gdi::failOperation(Operation::CreatePen, -1);
    }
};

TEST_F(RectangleSeal, FrameSwitches) {
    const struct {
        const char* name;
        double borderWidth, innerBorderGap;
        Trace expected;
    } cases[] = {
        {"frame and inner frame", mm(20), mm(8), kFrame},
        {"no gap", mm(20), 0.0, {"pen 20", "rect 10,10,990,590"}},
        // Not 0 mm, but 0 pixels: the inner frame lies at B + B/2.
        {"gap converting to 0 px", mm(20), 0.05, {"pen 20", "rect 10,10,990,590", "rect 30,30,970,570"}},
        {"B = 0", 0.0, mm(8), {}},
    };
    // The frame does not depend on the shape, so one table serves all four. The trace is filtered
    // because the fonts and texts do differ; MoveToEx and LineTo stay in the filter so that a
    // stray line would show up.
    for (int32_t shape : {kOneLine, kTwoLines, kTwoColumns, kThreeLines}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "shape " << shape << ": " << c.name);
            SealParameters p = framed();
            p.borderWidth = c.borderWidth;
            p.innerBorderGap = c.innerBorderGap;
            const test::RecordedSeal seal = test::recordSeal(shape, p);
            ASSERT_EQ(seal.dc, seal.outputDc);
            EXPECT_EQ(seal.trace({Operation::CreatePen, Operation::Rectangle, Operation::MoveToEx,
                                  Operation::LineTo}),
                      c.expected);
        }
    }
}

TEST_F(RectangleSeal, LinesInOrder) {
    SealParameters p = framed();
    p.height = mm(800);  // cy 400
    p.innerBorderGap = 0.0;
    p.text1CharWidth = mm(60);
    p.text1CharHeight = mm(100);
    p.text2CharWidth = mm(50);
    p.text2CharHeight = mm(80);
    // Each line starts from the lower edge of the one above it, so an offset moves its own line
    // and the lines below.
    p.text1Offset = mm(-6);
    p.text2Offset = mm(10);
    p.text3Offset = mm(6);
    const Trace frame = {"pen 20", "rect 10,10,990,790"};
    // One line is centred on 400: 400 - 50 - 6 = 344. With two, the first ends at the centre
    // before its offset, 400 - 100 - 6 = 294, and the second starts at 294 + 100 + 10 = 404. With
    // three, the middle line is the centred one, so the first starts at 400 - 40 - 100 - 6 = 254,
    // the second at 254 + 100 + 10 = 364 and the third at 364 + 80 + 6 = 450.
    const struct {
        int32_t shape;
        Trace lines;
    } cases[] = {
        {kOneLine, {"font h=100 w=30 e=0 700", "text 500,344 AAAA"}},
        {kTwoLines,
         {"font h=100 w=30 e=0 700", "text 500,294 AAAA", "font h=80 w=25 e=0 700", "text 500,404 BBB"}},
        {kThreeLines,
         {"font h=100 w=30 e=0 700", "text 500,254 AAAA", "font h=80 w=25 e=0 700", "text 500,364 BBB",
          "font h=40 w=20 e=0 700", "text 500,450 CC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const test::RecordedSeal seal = test::recordSeal(c.shape, p);
        ASSERT_NE(seal.dc, nullptr);
        EXPECT_EQ(seal.trace(), concat({frame, c.lines}));
    }
}

TEST_F(RectangleSeal, ThreeLinesWorkedExample) {
    SealParameters p = framed();
    p.height = mm(800);
    p.text1CharHeight = mm(100);
    p.text2CharHeight = mm(80);
    p.text2Offset = mm(10);
    p.text3Offset = mm(6);
    // The heights match those of the previous test, but text 1 has no offset instead of -6, so all
    // three lines stand 6 lower: 260, 370 and 456. The inner frame and the wider characters do not
    // affect the vertical positions.
    const test::RecordedSeal seal = test::recordSeal(kThreeLines, p);
    EXPECT_EQ(seal.trace({Operation::TextOutW}), (Trace{"text 500,260 AAAA", "text 500,370 BBB", "text 500,456 CC"}));
}

TEST_F(RectangleSeal, EmptyLinesMakeNoFontAndMoveNothing) {
    SealParameters p = framed();
    p.height = mm(800);
    p.text1CharHeight = mm(100);
    p.text2CharHeight = mm(80);
    p.text2Offset = mm(10);
    p.text3Offset = mm(6);
    // An empty line keeps its height of 100 in the layout, so BBB stays at 400 - 40 + 10 = 370 and
    // CC at 456, as in the worked example.
    test::setText(p.text1, u"");
    const test::RecordedSeal three = test::recordSeal(kThreeLines, p);
    EXPECT_EQ(three.trace({Operation::CreateFontW, Operation::TextOutW}),
              (Trace{"font h=80 w=50 e=0 700", "text 500,370 BBB", "font h=40 w=20 e=0 700", "text 500,456 CC"}));

    // Text 1 is still empty from above, so from here on none of the line shapes has anything to
    // write.
    test::setText(p.text2, u"");
    test::setText(p.text3, u"");
    for (int32_t shape : {kOneLine, kTwoLines, kThreeLines}) {
        SCOPED_TRACE(shape);
        const test::RecordedSeal seal = test::recordSeal(shape, p);
        ASSERT_NE(seal.dc, nullptr);
        EXPECT_TRUE(seal.only({Operation::CreateFontW, Operation::TextOutW}).empty());
    }
}

TEST_F(RectangleSeal, TwoColumnsWorkedExample) {
    // Column 1 stands right of the centre and column 2 left of it, each by half its character
    // width: 500 + 60 = 560 and 500 - 50 = 450. Each column is centred on y = 300: four cells of
    // 120 start at 300 - 240 = 60, three cells of 100 at 300 - 150 = 150. Every character is a
    // separate text call, but a column makes just one font.
    const test::RecordedSeal seal = test::recordSeal(kTwoColumns, framed());
    ASSERT_NE(seal.dc, nullptr);
    EXPECT_EQ(seal.trace(), concat({kFrame,
                                    {"font h=120 w=60 e=0 700", "text 560,60 A", "text 560,180 A",
                                     "text 560,300 A", "text 560,420 A", "font h=100 w=50 e=0 700",
                                     "text 450,150 B", "text 450,250 B", "text 450,350 B"}}));
}

TEST_F(RectangleSeal, TwoColumnsOffsetsAndEmptyColumns) {
    SealParameters p = framed();
    p.text1Offset = mm(-20);  // both columns move left
    p.text2Offset = mm(-10);  // column 2 moves further left
    // A surrogate pair is one character: one call, one cell of the column.
    test::setText(p.text2, u"\U00020000\u5370");
    // Column 2 stands at 450 - 20 - 10 = 420. Its two cells of 100, centred on 300, start at 200;
    // counting UTF-16 units instead of characters would give three cells starting at 150. Its
    // calls follow the four of column 1, hence index 4.
    const test::RecordedSeal seal = test::recordSeal(kTwoColumns, p);
    const test::Calls texts = seal.only({Operation::TextOutW});
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(test::describe(texts[0]), "text 540,60 A");
    EXPECT_EQ(test::describe(texts[4]), "text 420,200 \\uD840\\uDC00");
    EXPECT_EQ(test::describe(texts[5]), "text 420,300 \\u5370");

    // An empty column still makes its font, and the other keeps its place.
    test::setText(p.text1, u"");
    // The line shapes skip the font of an empty text, so the two layouts must not be assumed to
    // make the same number of fonts.
    const test::RecordedSeal empty = test::recordSeal(kTwoColumns, p);
    EXPECT_EQ(empty.trace({Operation::CreateFontW, Operation::TextOutW}),
              (Trace{"font h=120 w=60 e=0 700", "font h=100 w=50 e=0 700", "text 420,200 \\uD840\\uDC00",
                     "text 420,300 \\u5370"}));
    test::setText(p.text2, u"");
    EXPECT_EQ(test::recordSeal(kTwoColumns, p).trace({Operation::CreateFontW, Operation::TextOutW}),
              (Trace{"font h=120 w=60 e=0 700", "font h=100 w=50 e=0 700"}));
}

TEST_F(RectangleSeal, PenOrFontFailureStopsTheDrawing) {
    const struct {
        int32_t shape;
        Operation operation;
        int skip;
        // The two frame rectangles come before any font, so a failing first font leaves 2 calls.
        // Each line drawn before the failure adds one, giving 3 and 4. Column 1 adds a call for
        // each of its four characters, so a failure of column 2's font leaves 2 + 4 = 6.
        std::size_t callsDrawn;  // figures and texts drawn before the failure
    } cases[] = {
        {kOneLine, Operation::CreatePen, 0, 0},   {kOneLine, Operation::CreateFontW, 0, 2},
        {kTwoLines, Operation::CreateFontW, 1, 3}, {kThreeLines, Operation::CreateFontW, 2, 4},
        {kTwoColumns, Operation::CreateFontW, 0, 2}, {kTwoColumns, Operation::CreateFontW, 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shape " << c.shape << " skip " << c.skip);
        gdi::failOperation(c.operation, c.skip);
        const test::RecordedSeal seal = test::recordSeal(c.shape, framed());
        EXPECT_EQ(seal.dc, nullptr);
        EXPECT_TRUE(seal.outputsUntouched());
        EXPECT_EQ(seal.only({Operation::Rectangle, Operation::TextOutW}).size(), c.callsDrawn);
    }
}

TEST_F(RectangleSeal, HugeAndNegativeSizesAreDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int32_t shape : {kOneLine, kTwoLines, kTwoColumns, kThreeLines}) {
        for (double bad : {5e7, 1e8, -1e8, 1.1e8, -0.3, nan, 1e300}) {
            SCOPED_TRACE(::testing::Message() << "shape " << shape << ": " << bad);
            SealParameters p = framed();
            // Width and height are not among these fields, so the canvas stays valid and the
            // render must succeed. The bar fields are left out because these shapes do not use
            // them.
            for (double* field : {&p.borderWidth, &p.innerBorderGap, &p.text1CharWidth, &p.text1CharHeight,
                                  &p.text1Offset, &p.text2CharWidth, &p.text2CharHeight, &p.text2Offset,
                                  &p.text3CharWidth, &p.text3CharHeight, &p.text3Offset}) {
                *field = bad;
            }
            const test::RecordedSeal recorded = test::recordSeal(shape, p);
            // Success is all that is asked for here; where such sizes put the frame and the texts
            // is not pinned down.
            EXPECT_EQ(recorded.dc, recorded.outputDc);
        }
    }
}

}  // namespace
}  // namespace kelvarion::seal
