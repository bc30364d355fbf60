/*
 * Checks how millimetres and dpi become canvas and image sizes, which palette the image gets, and
 * what a refused size leaves behind. Apart from the direct conversion test, the tests call
 * MakeSeal through blankSeal, with null texts and zero for the other measures, so shape, size,
 * colour and dpi alone decide the result. The returned values are compared with g_library.context,
 * which holds the current image between calls, so the order of renders within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "drawing/draw_observer.h"
#include "library/library.h"
#include "kelvarion.h"
#include "seal/render_seal.h"
#include "support/backend_inspection.h"

namespace kelvarion::seal {
namespace {

using library::g_library;
using gdi::Operation;

// The starting values are ones that no successful render here returns, so a call that leaves its
// out parameters alone can be told from one that writes them.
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

test::SelectedBitmap outputBitmap() { return test::selectedBitmap(g_library.context.outputDc); }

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
        ASSERT_EQ(image.dc, g_library.context.outputDc);
        EXPECT_EQ(image.width, 96);
        EXPECT_EQ(image.height, 192);
        EXPECT_EQ(image.pixels, g_library.context.outputBits);
        // Codes outside 1 to 7 still succeed but leave the image blank. A row of 96 one-byte
        // pixels is already a multiple of four, so there is no row padding and one index can run
        // through the whole image.
        if (shape < 1 || shape > 7) {
            for (int i = 0; i < 96 * 192; ++i) ASSERT_EQ(image.pixels[i], 0) << i;
        }
    }
}

TEST_F(Canvas, TheImagePaletteRunsFromWhiteToTheColour) {
    // Red sits in the lowest byte of the colour, so 0x0000FF is pure red and 0x123456 is red 0x56
    // = 86, green 0x34 = 52, blue 0x12 = 18.
    ASSERT_NE(blankSeal(0, 10, 10, 96, 0x0000FF).dc, nullptr);
    const test::SelectedBitmap red = outputBitmap();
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
    const uint8_t* bits = g_library.context.outputBits;
    // Counted while the first image is alive, so a refused call that leaked or freed a GDI object
    // would change the number.
    const std::optional<std::size_t> objects = test::liveGdiObjects();
    // NaN and 0.2 mm (0.75 of a pixel at 96 dpi) both convert to 0 pixels, so they are refused
    // just as a size of 0 is.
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
        EXPECT_EQ(g_library.context.outputBits, bits);
        EXPECT_EQ(test::liveGdiObjects(), objects);  // not known under Wine: both empty
    }
}

}  // namespace
}  // namespace kelvarion::seal
