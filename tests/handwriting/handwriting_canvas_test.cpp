/*
 * Drives PrepareWrite and AddLine through the exported calls and checks both what reaches the
 * drawing layer and what ends up in the 8-bit image. A stroke is given in image pixels, drawn on a
 * 1-bit canvas of twice the width and height, and each 2 x 2 block of canvas pixels then becomes
 * one ink level. The recorder tests look at the calls made on the canvas, the pixel tests at the
 * reduced image. All of them share the library's global drawing context, so PrepareWrite has to
 * come before strokes count, and a MakeSeal in between takes the canvas away.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frame/draw_observer.h"
#include "frame/drawing_context.h"
#include "frame/gdi_objects.h"
#include "frame/library.h"
#include "handwriting/handwriting_canvas.h"
#include "kelvarion.h"
#include "seal/canvas.h"
#include "seal/draw_recorder.h"

namespace kelvarion::handwriting {
namespace {

using frame::g_drawingContext;
using gdi::Operation;
using Trace = std::vector<std::string>;

// A marker that is compared but not dereferenced. Being neither null nor a real buffer, it shows
// whether a call wrote its output pointer at all, even when the value written would be null.
uint8_t* const kUntouched = reinterpret_cast<uint8_t*>(0x1);

// Looks up the bitmap selected at the time of the call, so the result follows a PrepareWrite or
// MakeSeal that replaces it. Take it again after such a call instead of keeping the reference.
const gdi::Bitmap& outputBitmap() {
    return *gdi::findBitmap(gdi::GetCurrentObject(g_drawingContext.outputDc, gdi::OBJ_BITMAP));
}
const gdi::Bitmap& canvasBitmap() {
    return *gdi::findBitmap(gdi::GetCurrentObject(g_drawingContext.canvasDc, gdi::OBJ_BITMAP));
}

// Image pixel (x, y), y counted from the top of the picture.
uint8_t inkAt(int32_t x, int32_t y) { return outputBitmap().row(y)[x]; }

// Checks every pixel of the image against `expected` ((x, y) -> level);
// pixels not listed must be 0.
void expectImage(const std::map<std::pair<int32_t, int32_t>, uint8_t>& expected) {
    // Only the visible width is walked; padding bytes at the end of a row are not compared here,
    // which is why RowPaddingStaysZero reads them itself.
    const gdi::Bitmap& image = outputBitmap();
    // Every mismatch is counted but only the first ten are printed, so a wholly wrong image stays
    // readable. The increment sits behind the && and runs for wrong pixels only.
    int mismatches = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const auto it = expected.find({x, y});
            const uint8_t want = it == expected.end() ? 0 : it->second;
            if (inkAt(x, y) != want && ++mismatches <= 10) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{inkAt(x, y)} << ", expected "
                              << int{want};
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every test starts with a freshly loaded library and leaves one behind.
class HandwritingCanvas : public ::testing::Test {
protected:
    // The library may already be loaded, so it is unloaded first; the attach then builds a new
    // context with no handwriting canvas.
    void SetUp() override {
        frame::processNotification(frame::kProcessDetach);
        ASSERT_EQ(frame::processNotification(frame::kProcessAttach), 1);
    }
    // Runs even when an ASSERT ended the test early, so a pen failure that was armed but not yet
    // used up cannot reach the next test.
    void TearDown() override {
        gdi::setDrawObserver({});
        gdi::failOperation(Operation::CreatePen, -1);
        frame::processNotification(frame::kProcessDetach);
        frame::processNotification(frame::kProcessAttach);
    }

    uint8_t* pixels_ = kUntouched;
};

TEST_F(HandwritingCanvas, PrepareWriteGivesABlankImageOnAWhiteCanvas) {
    test::DrawRecorder recorder;
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0x0000FF), 1);
    EXPECT_EQ(pixels_, g_drawingContext.outputBits);
    EXPECT_EQ(g_handwritingCanvasWidth, 200u);
    EXPECT_EQ(g_handwritingCanvasHeight, 100u);
    // The trace is filtered to three operations and must hold the fill alone: PrepareWrite creates
    // neither a pen nor a font.
    EXPECT_EQ(recorder.trace({Operation::CreatePen, Operation::CreateFontW, Operation::FillRect}),
              (Trace{"op " + std::to_string(static_cast<int>(Operation::FillRect))}));
    const test::Calls fill = recorder.only({Operation::FillRect});
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].dc, g_drawingContext.canvasDc);
    EXPECT_EQ((std::vector<int32_t>{fill[0].x1, fill[0].y1, fill[0].x2, fill[0].y2}),
              (std::vector<int32_t>{0, 0, 200, 100}));

    const gdi::Bitmap& image = outputBitmap();
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
    EXPECT_EQ(image.bitCount, 8);
    EXPECT_EQ(image.stride, 100u);
    // A flat index is enough because the stride equals the width here: 100 is already a multiple
    // of 4, so rows have no padding.
    for (std::size_t i = 0; i < 100 * 50; ++i) ASSERT_EQ(pixels_[i], 0) << i;
    // Pure red: entry 128 runs half-way from white to the colour.
    EXPECT_EQ(image.colours[128].rgbRed, 255);
    // The colour has red in its low byte, so 0x0000FF leaves red at 255 throughout, while green
    // and blue fall from 255 to 255 - 128 = 127.
    EXPECT_EQ(image.colours[128].rgbGreen, 127);
    EXPECT_EQ(image.colours[128].rgbBlue, 127);

    const gdi::Bitmap& canvas = canvasBitmap();
    EXPECT_EQ(canvas.width, 200);
    EXPECT_EQ(canvas.height, 100);
    EXPECT_EQ(canvas.bitCount, 1);
    for (int32_t y = 0; y < 100; ++y) {
        // Eight canvas pixels share a byte, so a row of 200 takes 25 bytes, and 0xFF is eight
        // white pixels.
        for (int32_t x = 0; x < 200 / 8; ++x) ASSERT_EQ(canvas.row(y)[x], 0xFF) << x << ", " << y;
    }

    uint8_t* again = kUntouched;
    EXPECT_EQ(AddLine(&again, 0, 0, 0, 0, 0), g_drawingContext.outputDc);
    EXPECT_EQ(again, pixels_);
}

TEST_F(HandwritingCanvas, AddLineDoublesIntoCanvasPixelsWithWrapping) {
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Wrapped values in the fourth case: 0x40000000 doubles to 2^31, which reads as kMin; kMax
    // gives -2; kMin gives 0; -0x40000001 gives -2147483650, and adding 2^32 makes 2147483646.
    const struct {
        int32_t x1, y1, x2, y2, width;
        Trace expected;
    } cases[] = {
        {0, 5, 10, 5, 0, {"pen 0", "move 0,10", "line 20,10"}},
        {3, 4, 40, 30, 7, {"pen 14", "move 6,8", "line 80,60"}},
        {-5, -6, 500, 600, 1, {"pen 2", "move -10,-12", "line 1000,1200"}},
        // Doubling wraps in 32 bits; negative widths give the drawing layer a
        // negative pen, which it takes as a one-pixel pen.
        {0x40000000, kMax, kMin, -0x40000001, -1,
         {"pen -2", "move " + std::to_string(kMin) + ",-2", "line 0,2147483646"}},
        {1, 1, 2, 2, 0x40000000, {"pen " + std::to_string(kMin), "move 2,2", "line 4,4"}},
        {1, 1, 2, 2, kMax, {"pen -2", "move 2,2", "line 4,4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << ", " << c.y1 << " -> " << c.x2 << ", " << c.y2 << " w "
                                          << c.width);
        // A recorder for each case, so that its trace holds this one stroke only.
        test::DrawRecorder recorder;
        uint8_t* out = kUntouched;
        EXPECT_EQ(AddLine(&out, c.x1, c.y1, c.x2, c.y2, c.width), g_drawingContext.outputDc);
        EXPECT_EQ(out, pixels_);
        EXPECT_EQ(recorder.trace(), c.expected);
        for (const gdi::DrawCall& call : recorder.only({Operation::MoveToEx, Operation::LineTo})) {
            EXPECT_EQ(call.dc, g_drawingContext.canvasDc);
        }
    }
}

TEST_F(HandwritingCanvas, PenFailureDrawsWithThePreviousPen) {
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    ASSERT_NE(AddLine(&pixels_, 0, 0, 10, 10, 3), nullptr);
    test::DrawRecorder recorder;
    gdi::failOperation(Operation::CreatePen);
    EXPECT_EQ(AddLine(&pixels_, 10, 10, 20, 10, 9), g_drawingContext.outputDc);
    const test::Calls lines = recorder.only({Operation::LineTo});
    ASSERT_EQ(lines.size(), 1u);
    // The first stroke's pen, 2 x 3 = 6, is still selected; the refused one would have been 18.
    // The caller is not told, since AddLine returns the DC as usual.
    EXPECT_EQ(lines[0].penWidth, 6);
}

// Without a current handwriting canvas a stroke is not drawn on whatever
// canvas is selected: AddLine only hands out the current image.
TEST_F(HandwritingCanvas, AddLineWithoutHandwritingCanvasDrawsNothing) {
    const auto expectNothingDrawn = [this](const char* when) {
        SCOPED_TRACE(when);
        test::DrawRecorder recorder;
        uint8_t* out = kUntouched;
        EXPECT_EQ(AddLine(&out, 0, 0, 40, 40, 5), g_drawingContext.outputDc);
        // Compared with the context and not with pixels_, because after a MakeSeal the current
        // image is another buffer than the one PrepareWrite gave.
        EXPECT_EQ(out, g_drawingContext.outputBits);
        EXPECT_EQ(recorder.trace(), Trace{});
        EXPECT_TRUE(recorder.only({Operation::GetDIBits}).empty());  // no reduction either
    };
    expectNothingDrawn("before any PrepareWrite");

    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    uint8_t* seal = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_NE(MakeSeal(4, nullptr, "A", nullptr, nullptr, 20, 10, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0xFF, 96, &seal, &w, &h),
              nullptr);
    // The copy spans whole rows, padding included, so a stray stroke anywhere in the seal's image
    // would show.
    const std::vector<uint8_t> before(seal, seal + outputBitmap().stride * h);
    expectNothingDrawn("after a MakeSeal");
    EXPECT_EQ(std::vector<uint8_t>(seal, seal + outputBitmap().stride * h), before);
    // MakeSeal leaves the recorded sizes alone.
    EXPECT_EQ(g_handwritingCanvasWidth, 200u);
    // Sizes that are not zero therefore do not mean that the handwriting canvas is still the
    // selected one.
    EXPECT_EQ(g_handwritingCanvasHeight, 100u);

    // A MakeSeal whose drawing fails has replaced the pair all the same.
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    gdi::failOperation(Operation::CreatePen);
    ASSERT_EQ(MakeSeal(4, nullptr, nullptr, nullptr, nullptr, 20, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0, 0xFF, 96, &seal, &w, &h),
              nullptr);
    expectNothingDrawn("after a failed MakeSeal");

    // A new PrepareWrite makes strokes count again.
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    // The forced pen failure was used up by the MakeSeal above, so this stroke gets its own pen of
    // 2 x 5 = 10.
    test::DrawRecorder recorder;
    AddLine(&pixels_, 0, 0, 40, 40, 5);
    EXPECT_EQ(recorder.trace(), (Trace{"pen 10", "move 0,0", "line 80,80"}));

    // Unloading forgets the canvas.
    frame::processNotification(frame::kProcessDetach);
    ASSERT_EQ(frame::processNotification(frame::kProcessAttach), 1);
    EXPECT_EQ(g_handwritingCanvasWidth, 0u);
    expectNothingDrawn("after reloading");
}

TEST_F(HandwritingCanvas, AddLineWithANullPointerStillDraws) {
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    test::DrawRecorder recorder;
    EXPECT_EQ(AddLine(nullptr, 0, 5, 10, 5, 0), g_drawingContext.outputDc);
    EXPECT_EQ(recorder.only({Operation::LineTo}).size(), 1u);
}

TEST_F(HandwritingCanvas, NothingWithoutADrawingContext) {
    frame::processNotification(frame::kProcessDetach);
    gdi::failOperation(Operation::CreateCompatibleDC);
    ASSERT_EQ(frame::processNotification(frame::kProcessAttach), 0);
    // Taken back before the calls below, so that their refusal comes from the missing context and
    // not from another forced failure.
    gdi::failOperation(Operation::CreateCompatibleDC, -1);
    ASSERT_FALSE(g_drawingContext.ready());
    EXPECT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 0);
    EXPECT_EQ(pixels_, kUntouched);
    EXPECT_EQ(AddLine(&pixels_, 0, 5, 10, 5, 0), nullptr);
    EXPECT_EQ(pixels_, kUntouched);
}

TEST_F(HandwritingCanvas, FailedPrepareWriteChangesNothing) {
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    AddLine(&pixels_, 0, 5, 10, 5, 0);
    const frame::DrawingContext context = g_drawingContext;
    const uint64_t generation = seal::g_canvasGeneration;
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Zero and negative sizes, then 0x40000000, which no longer fits in 32 bits once doubled for
    // the canvas. 40000 x 40000 does double, but its image would need 1,600,000,000 bytes.
    const struct {
        int32_t width, height;
    } cases[] = {
        {0, 50},     {100, 0},   {-1, 50},     {100, -50}, {kMin, kMin}, {0x40000000, 1}, {1, 0x40000000},
        {40000, 40000},  // an image over 1 GiB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        uint8_t* out = kUntouched;
        EXPECT_EQ(PrepareWrite(&out, c.width, c.height, 0xFF), 0);
        EXPECT_EQ(out, kUntouched);
    }
    // PrepareWrite refuses a null output pointer, whereas AddLine accepts one and still draws.
    EXPECT_EQ(PrepareWrite(nullptr, 100, 50, 0), 0);
    EXPECT_EQ(g_drawingContext.outputBits, context.outputBits);
    EXPECT_EQ(g_drawingContext.canvasBits, context.canvasBits);
    EXPECT_EQ(seal::g_canvasGeneration, generation);
    EXPECT_EQ(g_handwritingCanvasWidth, 200u);
    EXPECT_EQ(g_handwritingCanvasHeight, 100u);

    // The canvas is still the handwriting canvas.
    test::DrawRecorder recorder;
    uint8_t* out = kUntouched;
    EXPECT_EQ(AddLine(&out, 5, 0, 5, 10, 0), g_drawingContext.outputDc);
    EXPECT_EQ(out, pixels_);
    EXPECT_EQ(recorder.trace(), (Trace{"pen 0", "move 10,0", "line 10,20"}));
}

TEST_F(HandwritingCanvas, HugeStrokesOnATinyCanvasAreClipped) {
    ASSERT_EQ(PrepareWrite(&pixels_, 3, 2, 0), 1);
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Doubling wraps first, so the extremes may land near the origin: kMin becomes 0 and kMax
    // becomes -2. The strokes that stay huge are the third, from -2000000 to 2000000 with a pen of
    // 2000, and the fourth, whose pen of 2147483646 is the widest that doubles without wrapping.
    for (const auto& [x1, y1, x2, y2, w] : {std::tuple{kMin, kMin, kMax, kMax, 1}, std::tuple{kMax, 0, kMin, 1, 0},
                                            std::tuple{-1000000, 1, 1000000, 1, 1000},
                                            std::tuple{0, 0, 2, 1, 0x3FFFFFFF}, std::tuple{1, 1, 1, 1, kMin}}) {
        EXPECT_EQ(AddLine(&pixels_, x1, y1, x2, y2, w), g_drawingContext.outputDc);
    }
    for (int32_t y = 0; y < 2; ++y) {
        // Three pixels in a row of four bytes: index 3 is the single padding byte.
        EXPECT_EQ(outputBitmap().row(y)[3], 0);  // padding
    }
}

// Pixels. These need the line rasteriser of the drawing layer.

TEST_F(HandwritingCanvas, OnePixelStrokeGivesHalfInk) {
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    // Canvas row 10, columns 0 to 19 (the end point is left out): the upper
    // half of image pixels 0 to 9 of image row 5.
    AddLine(&pixels_, 0, 5, 10, 5, 0);
    std::map<std::pair<int32_t, int32_t>, uint8_t> expected;
    for (int32_t x = 0; x < 10; ++x) expected[{x, 5}] = 128;
    expectImage(expected);
}

TEST_F(HandwritingCanvas, InkLevelsCountTheBlackCanvasPixels) {
    ASSERT_EQ(PrepareWrite(&pixels_, 60, 4, 0), 1);
    // One-pixel strokes between doubled points: a horizontal one blackens the
    // top two canvas pixels of an image pixel, a vertical one the left two, a
    // diagonal one the top-left and bottom-right, an anti-diagonal one the
    // bottom-right of its left neighbour and the top-left of the next.
    AddLine(&pixels_, 21, 1, 20, 2, 0);  // (20, 1) and (21, 1): one each
    AddLine(&pixels_, 30, 1, 31, 1, 0);  // two
    // The two strokes share canvas pixel (80, 2), which counts once: (80, 2), (81, 2) and (80, 3)
    // make three.
    AddLine(&pixels_, 40, 1, 41, 1, 0);  // three
    AddLine(&pixels_, 40, 1, 40, 2, 0);
    AddLine(&pixels_, 50, 1, 51, 1, 0);  // four
    AddLine(&pixels_, 50, 1, 50, 2, 0);
    // The diagonal adds the last pixel of the block, (101, 3).
    AddLine(&pixels_, 50, 1, 51, 2, 0);
    // Each black canvas pixel is worth 64, except that four give 255, as 256 does not fit in a
    // byte.
    expectImage({{{20, 1}, 64}, {{21, 1}, 64}, {{30, 1}, 128}, {{40, 1}, 192}, {{50, 1}, 255}});
}

TEST_F(HandwritingCanvas, CrossingStrokesShowTheUnion) {
    ASSERT_EQ(PrepareWrite(&pixels_, 20, 20, 0), 1);
    AddLine(&pixels_, 0, 5, 10, 5, 0);
    AddLine(&pixels_, 5, 0, 5, 10, 0);
    std::map<std::pair<int32_t, int32_t>, uint8_t> expected;
    // Both strokes pass through (5, 5), so the loop leaves 128 there. On the canvas they cover
    // (10, 10), (11, 10) and (10, 11) of that block, hence the correction below.
    for (int32_t i = 0; i < 10; ++i) {
        expected[{i, 5}] = 128;
        expected[{5, i}] = 128;
    }
    // Three distinct canvas pixels, not the sum of two strokes' levels.
    expected[{5, 5}] = 192;
    expectImage(expected);
}

TEST_F(HandwritingCanvas, WideStrokeInksItsWholeWidth) {
    ASSERT_EQ(PrepareWrite(&pixels_, 40, 20, 0), 1);
    // A pen of 4 canvas pixels along canvas row 20: canvas rows 18 to 21.
    AddLine(&pixels_, 10, 10, 30, 10, 2);
    // The columns at the stroke's ends, near 10 and 30, are left out, because coverage there
    // depends on the shape of the pen's ends.
    for (int32_t x = 11; x < 29; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(inkAt(x, 8), 0);
        EXPECT_EQ(inkAt(x, 9), 255);
        EXPECT_EQ(inkAt(x, 10), 255);
        EXPECT_EQ(inkAt(x, 11), 0);
    }
    EXPECT_EQ(inkAt(3, 9), 0);
    EXPECT_EQ(inkAt(36, 10), 0);
}

TEST_F(HandwritingCanvas, RowPaddingStaysZero) {
    ASSERT_EQ(PrepareWrite(&pixels_, 101, 20, 0), 1);
    EXPECT_EQ(outputBitmap().stride, 104u);
    AddLine(&pixels_, -10, 3, 500, 3, 4);
    AddLine(&pixels_, 100, -5, 100, 50, 2);  // canvas columns 198 to 201
    AddLine(&pixels_, 0, 0, 200, 20, 3);
    // Column 100 is the last real one. Full ink there shows that the strokes do reach the right
    // edge, so the zero padding checked next is not for want of ink.
    EXPECT_EQ(inkAt(100, 3), 255);
    EXPECT_EQ(inkAt(100, 15), 255);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 101; x < 104; ++x) ASSERT_EQ(outputBitmap().row(y)[x], 0) << x << ", " << y;
    }
}

TEST_F(HandwritingCanvas, StrokesSurviveAFailedPrepareWriteAndANewOneClearsThem) {
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    AddLine(&pixels_, 0, 5, 10, 5, 0);
    ASSERT_EQ(PrepareWrite(&pixels_, 0, 50, 0), 0);
    // Drawn after the refused call, and expected together with row 5: the old canvas is both kept
    // and still accepting strokes.
    AddLine(&pixels_, 0, 7, 10, 7, 0);
    std::map<std::pair<int32_t, int32_t>, uint8_t> expected;
    for (int32_t x = 0; x < 10; ++x) {
        expected[{x, 5}] = 128;
        expected[{x, 7}] = 128;
    }
    expectImage(expected);

    // The same size as before, so the clearing cannot be owed to a change of dimensions.
    ASSERT_EQ(PrepareWrite(&pixels_, 100, 50, 0), 1);
    AddLine(&pixels_, 0, 9, 10, 9, 0);
    expected.clear();
    for (int32_t x = 0; x < 10; ++x) expected[{x, 9}] = 128;
    expectImage(expected);
}

}  // namespace
}  // namespace kelvarion::handwriting
