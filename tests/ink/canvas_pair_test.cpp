#include <gtest/gtest.h>

#include <cstring>

#include "drawing/draw_observer.h"
#include "ink/ink_canvas.h"
#include "support/backend_inspection.h"
#include "support/drawing_test_context.h"

namespace kelvarion::ink {
namespace {

using namespace gdi;  // the constants (macros of <windows.h> on Windows)
using gdi::Operation;

class CanvasPair : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(context_.ready); }
    void TearDown() override { gdi::failOperation(Operation::CreateDIBSection, -1); }

    test::DrawingTestContext context_;
};

TEST_F(CanvasPair, AFailedCanvasCreationKeepsThePreviousPair) {
    ASSERT_TRUE(createCanvasPair(context_.drawing, 20, 10, 0xFF));
    const DrawingContext before = context_.drawing;
    const std::optional<std::size_t> objects = test::liveGdiObjects();
    gdi::failOperation(Operation::CreateDIBSection, 1);  // the canvas, after the image
    EXPECT_FALSE(createCanvasPair(context_.drawing, 30, 30, 0xFF));
    EXPECT_EQ(context_.drawing.outputBits, before.outputBits);
    EXPECT_EQ(context_.drawing.canvasBits, before.canvasBits);
    EXPECT_EQ(test::liveGdiObjects(), objects);  // not known under Wine: both empty
}

// One to four black canvas pixels under an image pixel give 64 to 255, and
// the image's row padding is never written.
TEST_F(CanvasPair, ReductionCountsBlackPixelsAndSkipsRowPadding) {
    ASSERT_TRUE(createCanvasPair(context_.drawing, 101, 3, 0xFF));
    const HDC canvas = context_.drawing.canvasDc;
    const gdi::RECT whole{0, 0, 202, 6};
    gdi::FillRect(canvas, &whole, reinterpret_cast<gdi::HBRUSH>(gdi::GetStockObject(WHITE_BRUSH)));
    // Image row 0 (top): pixel k gets k black canvas pixels, k = 0..4.
    for (int k = 0; k <= 4; ++k) {
        const int xs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < k; ++i) gdi::SetPixelV(canvas, 2 * k + xs[i][0], xs[i][1], 0);
    }
    gdi::SetPixelV(canvas, 201, 5, 0);  // last image pixel of the bottom row
    uint8_t* image = context_.drawing.outputBits;
    const std::size_t stride = 104;
    for (std::size_t r = 0; r < 3; ++r) std::memset(image + r * stride + 101, 0xEE, 3);
    ASSERT_TRUE(reduceCanvas(context_.drawing, 202, 6));
    const uint8_t* top = image + 2 * stride;  // bottom-up
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[1], 64);
    EXPECT_EQ(top[2], 128);
    EXPECT_EQ(top[3], 192);
    EXPECT_EQ(top[4], 255);
    EXPECT_EQ(image[100], 64);
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t i = 101; i < 104; ++i) EXPECT_EQ(image[r * stride + i], 0xEE);
    }
    // Sizes that do not describe the selected pair are refused.
    EXPECT_FALSE(reduceCanvas(context_.drawing, 200, 6));
    EXPECT_FALSE(reduceCanvas(context_.drawing, 202, 8));
}

}  // namespace
}  // namespace kelvarion::ink
