#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "frame/draw_observer.h"
#include "frame/drawing_context.h"
#include "frame/gdi_objects.h"
#include "kelvarion.h"
#include "seal/canvas.h"

namespace kelvarion::seal {
namespace {

using frame::g_drawingContext;
using gdi::Operation;

struct Image {
    HDC dc = nullptr;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(0x1);
    int32_t width = -7;
    int32_t height = -7;
};

Image blankSeal(int32_t shape, double widthMm, double heightMm, uint32_t dpi, uint32_t colour = 0xFF) {
    Image image;
    image.dc = MakeSeal(shape, nullptr, nullptr, nullptr, nullptr, widthMm, heightMm, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, colour, dpi, &image.pixels, &image.width,
                        &image.height);
    return image;
}

const gdi::Bitmap& outputBitmap() {
    return *gdi::findBitmap(gdi::GetCurrentObject(g_drawingContext.outputDc, gdi::OBJ_BITMAP));
}

class Canvas : public ::testing::Test {
protected:
    void TearDown() override {
        gdi::failOperation(Operation::CreateDIBSection, -1);
        gdi::setDrawObserver({});
    }
};

TEST_F(Canvas, MillimetresBecomeEvenCanvasPixelsByTruncation) {
    const struct {
        double mm;
        uint32_t dpi;
        int32_t expected;
    } cases[] = {
        {25.4, 96, 192},  {50.8, 96, 384}, {40, 300, 944},  {1, 254, 20},
        {0.2, 96, 0},     // 0.75 image pixels
        {-1, 254, -20},   // offsets may be negative
        {10, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 96, 0},     // INT32_MIN doubled wraps to 0
        {std::numeric_limits<double>::infinity(), 96, 0},
        {1e12, 254, 0},                                        // out of range: INT32_MIN, doubled
        {1e8, 254, static_cast<int32_t>(0x77359400u)},          // 1e9 doubled wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mm);
        EXPECT_EQ(toCanvasPixels(c.mm, static_cast<double>(c.dpi) / 25.4), c.expected);
    }
}

TEST_F(Canvas, EveryShapeCodeGivesAnImageOfTheRequestedSize) {
    for (int32_t shape : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 99}) {
        SCOPED_TRACE(shape);
        const Image image = blankSeal(shape, 25.4, 50.8, 96);
        ASSERT_EQ(image.dc, g_drawingContext.outputDc);
        EXPECT_EQ(image.width, 96);
        EXPECT_EQ(image.height, 192);
        EXPECT_EQ(image.pixels, g_drawingContext.outputBits);
        if (shape < 1 || shape > 7) {
            for (int i = 0; i < 96 * 192; ++i) ASSERT_EQ(image.pixels[i], 0) << i;
        }
    }
}

TEST_F(Canvas, TheImagePaletteRunsFromWhiteToTheColour) {
    ASSERT_NE(blankSeal(0, 10, 10, 96, 0x0000FF).dc, nullptr);
    const gdi::Bitmap& red = outputBitmap();
    ASSERT_EQ(red.bitCount, 8);
    ASSERT_EQ(red.colourCount, 256);
    auto rgb = [](const gdi::RGBQUAD& q) { return std::array<int, 3>{q.rgbRed, q.rgbGreen, q.rgbBlue}; };
    EXPECT_EQ(rgb(red.colours[0]), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgb(red.colours[128]), (std::array<int, 3>{255, 127, 127}));
    EXPECT_EQ(rgb(red.colours[255]), (std::array<int, 3>{255, 0, 0}));
    // Truncating division: red 86, green 52, blue 18 reach the colour at 254.
    ASSERT_NE(blankSeal(0, 10, 10, 96, 0x123456).dc, nullptr);
    EXPECT_EQ(rgb(outputBitmap().colours[254]), (std::array<int, 3>{86, 52, 18}));
    EXPECT_EQ(rgb(outputBitmap().colours[255]), (std::array<int, 3>{86, 52, 18}));
}

// A refused size leaves the previous image, its pointer and the out values.
TEST_F(Canvas, BadSizesFailAndKeepThePreviousImage) {
    const Image first = blankSeal(1, 20, 10, 96);
    ASSERT_NE(first.dc, nullptr);
    const uint8_t* bits = g_drawingContext.outputBits;
    const std::size_t objects = gdi::liveObjectCount();
    const struct {
        double width, height;
        uint32_t dpi;
    } cases[] = {{20, 10, 0}, {0, 10, 96}, {20, 0, 96}, {-5, 10, 96}, {0.2, 10, 96},
                 {1e6, 1e6, 2400}, {std::nan(""), 10, 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const Image image = blankSeal(1, c.width, c.height, c.dpi);
        EXPECT_EQ(image.dc, nullptr);
        EXPECT_EQ(image.pixels, reinterpret_cast<uint8_t*>(0x1));
        EXPECT_EQ(image.width, -7);
        EXPECT_EQ(g_drawingContext.outputBits, bits);
        EXPECT_EQ(gdi::liveObjectCount(), objects);
    }
}

TEST_F(Canvas, AFailedCanvasCreationKeepsThePreviousPair) {
    ASSERT_NE(blankSeal(0, 20, 10, 96).dc, nullptr);
    const frame::DrawingContext before = g_drawingContext;
    const std::size_t objects = gdi::liveObjectCount();
    gdi::failOperation(Operation::CreateDIBSection, 1);  // the canvas, after the image
    EXPECT_FALSE(createCanvasPair(30, 30, 0xFF));
    EXPECT_EQ(g_drawingContext.outputBits, before.outputBits);
    EXPECT_EQ(g_drawingContext.canvasBits, before.canvasBits);
    EXPECT_EQ(gdi::liveObjectCount(), objects);
}

// One to four black canvas pixels under an image pixel give 64 to 255, and
// the image's row padding is never written.
TEST_F(Canvas, ReductionCountsBlackPixelsAndSkipsRowPadding) {
    ASSERT_TRUE(createCanvasPair(101, 3, 0xFF));
    const HDC canvas = g_drawingContext.canvasDc;
    const gdi::RECT whole{0, 0, 202, 6};
    gdi::FillRect(canvas, &whole, reinterpret_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::WHITE_BRUSH)));
    // Image row 0 (top): pixel k gets k black canvas pixels, k = 0..4.
    for (int k = 0; k <= 4; ++k) {
        const int xs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < k; ++i) gdi::SetPixelV(canvas, 2 * k + xs[i][0], xs[i][1], 0);
    }
    gdi::SetPixelV(canvas, 201, 5, 0);  // last image pixel of the bottom row
    uint8_t* image = g_drawingContext.outputBits;
    const std::size_t stride = 104;
    for (std::size_t r = 0; r < 3; ++r) std::memset(image + r * stride + 101, 0xEE, 3);
    ASSERT_TRUE(reduceCanvas(202, 6));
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
    EXPECT_FALSE(reduceCanvas(200, 6));
    EXPECT_FALSE(reduceCanvas(202, 8));
}

}  // namespace
}  // namespace kelvarion::seal
