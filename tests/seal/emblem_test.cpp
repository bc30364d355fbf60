// Stamping an emblem writes the canvas's bits directly from one read of the
// bitmap; it must give exactly the pixels of the pixel-by-pixel stamp
// (GetPixel on the emblem, SetPixelV on the canvas) for every bitmap depth
// and orientation, every scale, and squares partly or wholly off the canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ink/ink_canvas.h"
#include "seal/emblem.h"
#include "support/test_context.h"

namespace kelvarion::seal {
namespace {

using namespace gdi;

// The stamp as it was first written: one GetPixel and one SetPixelV per
// pixel of the square, the emblem selected into the emblem DC meanwhile.
void stampPixelByPixel(HDC canvasDc, HDC emblemDc, HBITMAP bitmap, uint32_t side, int32_t left,
                       int32_t top) {
    const BITMAPINFOHEADER canvas = ink::selectedBitmapHeader(canvasDc);
    const HGDIOBJ previous = gdi::SelectObject(emblemDc, asObject(bitmap));
    if (previous == nullptr) return;
    const BITMAPINFOHEADER emblem = ink::selectedBitmapHeader(emblemDc);
    const auto bw = static_cast<uint32_t>(emblem.biWidth);
    const auto bh = static_cast<uint32_t>(emblem.biHeight < 0 ? -emblem.biHeight : emblem.biHeight);
    for (int32_t cx = 0; cx < canvas.biWidth; ++cx) {
        const uint32_t x = static_cast<uint32_t>(cx) - static_cast<uint32_t>(left);
        if (x >= side) continue;
        for (int32_t cy = 0; cy < canvas.biHeight; ++cy) {
            const uint32_t y = static_cast<uint32_t>(cy) - static_cast<uint32_t>(top);
            if (y >= side) continue;
            const COLORREF colour = gdi::GetPixel(emblemDc, static_cast<int>(uint64_t{x} * bw / side),
                                                  static_cast<int>(uint64_t{y} * bh / side));
            gdi::SetPixelV(canvasDc, cx, cy, colour == 0xFFFFFF ? RGB(255, 255, 255) : RGB(0, 0, 0));
        }
    }
    gdi::SelectObject(emblemDc, previous);
}

// A bitmap of random pixels, about half of them pure white (palette entry
// or value), the rest any colour, grey near-white included.
HBITMAP randomBitmap(HDC dc, int32_t width, int32_t height, uint16_t bitCount, std::mt19937& random) {
    DibDescription info = dibDescription(width, height, bitCount);
    if (bitCount <= 8) {
        for (int i = 0; i < (1 << bitCount); ++i) {
            const auto v = static_cast<uint8_t>(random());
            info.bmiColors[i] = i % 2 == 0 ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{v, 255, 255, 0};
        }
    }
    void* bits = nullptr;
    const HBITMAP bitmap = gdi::CreateDIBSection(dc, asBitmapInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    const std::size_t stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    auto* bytes = static_cast<uint8_t*>(bits);
    const std::size_t size = stride * static_cast<std::size_t>(height < 0 ? -height : height);
    for (std::size_t i = 0; i < size; ++i) {
        // Runs of 0xFF make whole white pixels at 24 and 32 bits.
        bytes[i] = random() % 2 == 0 ? 0xFF : static_cast<uint8_t>(random());
    }
    return bitmap;
}

struct StampCase {
    int32_t width, height;  // of the emblem; a negative height is top-down
    uint16_t bitCount;
    uint32_t side;
    int32_t left, top;
};

TEST(EmblemStamp, GivesThePixelsOfThePixelByPixelStamp) {
    const StampCase cases[] = {
        {100, 50, 32, 200, 20, 10},     // stretched to a square
        {400, 400, 32, 330, -15, -40},  // reduced, off the top left
        {7, 13, 24, 5, 280, 200},       // off the bottom right
        {33, 17, 8, 61, 3, 3},
        {20, -20, 32, 64, 100, 100},  // top-down rows
        {9, 9, 4, 50, 0, 0},
        {31, 5, 1, 90, 150, 0},
        {12, 12, 16, 40, 10, 10},
        {16, 16, 32, 0, 10, 10},            // nothing
        {16, 16, 32, 4096, -2000, -2000},   // far larger than the canvas
        {16, 16, 32, 0xFFFFFF00u, 40, 40},  // a negative size taken unsigned
    };
    test::TestContext context;
    ASSERT_TRUE(context.ready);
    ASSERT_TRUE(ink::createCanvasPair(context.drawing, 150, 120, 0xFF));
    const HDC canvasDc = context.drawing.canvasDc;
    const std::size_t canvasBytes = ((300 + 31) / 32) * 4 * 240;
    std::mt19937 random(14);
    for (const StampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bitCount << " side "
                                        << c.side << " at " << c.left << "," << c.top);
        const HBITMAP bitmap = randomBitmap(context.drawing.emblemDc, c.width, c.height, c.bitCount, random);
        ASSERT_NE(bitmap, nullptr);
        // Both stamps start from the same half-drawn canvas.
        std::vector<uint8_t> start(canvasBytes);
        for (uint8_t& b : start) b = static_cast<uint8_t>(random());
        std::memcpy(context.drawing.canvasBits, start.data(), canvasBytes);
        stampPixelByPixel(canvasDc, context.drawing.emblemDc, bitmap, c.side, c.left, c.top);
        const std::vector<uint8_t> expected(context.drawing.canvasBits, context.drawing.canvasBits + canvasBytes);

        std::memcpy(context.drawing.canvasBits, start.data(), canvasBytes);
        stampEmblem(canvasDc, context.drawing.canvasBits, context.drawing.emblemDc, bitmap, c.side, c.left,
                    c.top);
        EXPECT_TRUE(std::memcmp(context.drawing.canvasBits, expected.data(), canvasBytes) == 0);
        gdi::DeleteObject(asObject(bitmap));
    }
}

TEST(EmblemStamp, LeavesTheBitmapFreeAndTheCanvasWholeForDeadHandles) {
    test::TestContext context;
    ASSERT_TRUE(context.ready);
    ASSERT_TRUE(ink::createCanvasPair(context.drawing, 40, 40, 0xFF));
    std::mt19937 random(3);
    const HBITMAP bitmap = randomBitmap(context.drawing.emblemDc, 8, 8, 32, random);
    stampEmblem(context.drawing.canvasDc, context.drawing.canvasBits, context.drawing.emblemDc, bitmap, 20,
                5, 5);
    // Never selected: another DC (of another context, say) can take it at once.
    const HDC other = gdi::CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = gdi::SelectObject(other, asObject(bitmap));
    EXPECT_NE(previous, nullptr);
    gdi::SelectObject(other, previous);
    gdi::DeleteDC(other);

    const std::vector<uint8_t> before(context.drawing.canvasBits, context.drawing.canvasBits + 12 * 80);
    gdi::DeleteObject(asObject(bitmap));
    stampEmblem(context.drawing.canvasDc, context.drawing.canvasBits, context.drawing.emblemDc, bitmap, 20,
                5, 5);
    EXPECT_TRUE(std::memcmp(context.drawing.canvasBits, before.data(), before.size()) == 0);
}

}  // namespace
}  // namespace kelvarion::seal
