// The 2 x 2 reduction of the canvas into the ink image, read as packed bits
// straight from the canvas's memory, four image pixels per canvas byte.
#include <array>
#include <cstdint>
#include <cstring>

#include "ink/ink_canvas.h"

namespace kelvarion::ink {

using namespace gdi;

namespace {

// For one canvas byte: the number of black pixels (bit 0) in each of its
// four pairs, the leftmost pair (most significant bits) in the lowest byte.
constexpr std::array<uint32_t, 256> kBlackPairs = [] {
    std::array<uint32_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        uint32_t packed = 0;
        for (unsigned pair = 0; pair < 4; ++pair) {
            const unsigned bits = (b >> (6 - 2 * pair)) & 3;
            const unsigned black = 2 - ((bits & 1) + (bits >> 1));
            packed |= black << (8 * pair);
        }
        table[b] = packed;
    }
    return table;
}();

// Four packed black counts k (0..4) to ink levels 255 - floor(255 * (4 - k) / 4),
// that is 64k, less one when k is 4: 0, 64, 128, 192, 255. Every lane stays
// within its byte once the whole expression is formed.
constexpr uint32_t inkLevels(uint32_t blackCounts) {
    return (blackCounts << 6) - ((blackCounts >> 2) & 0x01010101u);
}

static_assert(inkLevels(0x04030100u) == 0xFFC04000u);

}  // namespace

bool reduceCanvas(const DrawingContext& context, uint32_t canvasWidth, uint32_t canvasHeight) {
    if (!context.ready()) return false;
    // Both sizes are read back from the selected bitmaps, so a stale size can
    // never make the reduction step outside them; both must be bottom-up.
    const BITMAPINFOHEADER canvas = selectedBitmapHeader(context.canvasDc);
    const BITMAPINFOHEADER output = selectedBitmapHeader(context.outputDc);
    if (canvas.biBitCount != 1 || static_cast<uint32_t>(canvas.biWidth) != canvasWidth ||
        static_cast<uint32_t>(canvas.biHeight) != canvasHeight || output.biBitCount != 8 ||
        output.biWidth != canvas.biWidth / 2 || output.biHeight != canvas.biHeight / 2) {
        return false;
    }
    // The bits are read directly: whatever drawing the backend still holds
    // back must reach them first.
    gdi::flush();

    const uint32_t imageWidth = canvasWidth / 2;
    const uint32_t imageHeight = canvasHeight / 2;
    const std::size_t canvasStride = ((static_cast<std::size_t>(canvasWidth) + 31) / 32) * 4;
    const std::size_t imageStride = (static_cast<std::size_t>(imageWidth) + 3) & ~std::size_t{3};
    const uint32_t wholeGroups = imageWidth / 4;  // canvas bytes giving four pixels each
    const uint32_t rest = imageWidth % 4;
    for (uint32_t r = 0; r < imageHeight; ++r) {
        const uint8_t* lower = context.canvasBits + (2 * static_cast<std::size_t>(r)) * canvasStride;
        const uint8_t* upper = lower + canvasStride;
        uint8_t* out = context.outputBits + static_cast<std::size_t>(r) * imageStride;
        for (uint32_t i = 0; i < wholeGroups; ++i) {
            const uint32_t levels = inkLevels(kBlackPairs[lower[i]] + kBlackPairs[upper[i]]);
            std::memcpy(out + 4 * i, &levels, 4);
        }
        if (rest != 0) {
            const uint32_t levels =
                inkLevels(kBlackPairs[lower[wholeGroups]] + kBlackPairs[upper[wholeGroups]]);
            for (uint32_t j = 0; j < rest; ++j) {
                out[4 * wholeGroups + j] = static_cast<uint8_t>(levels >> (8 * j));
            }
        }
    }
    return true;
}

}  // namespace kelvarion::ink
