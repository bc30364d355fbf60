// MakeSeal for the triangular, diamond and rectangular seals: 40 x 40 mm at
// 300 dpi (a 944 x 944 canvas) with all the texts each shape draws.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "kelvarion.h"

namespace {

// GBK texts: 某某市人民政府, 合同专用章, 专用; the face 宋体.
const char* const kFace = "\xcb\xce\xcc\xe5";
const char* const kName = "\xc4\xb3\xc4\xb3\xca\xd0\xc8\xcb\xc3\xf1\xd5\xfe\xb8\xae";
const char* const kPurpose = "\xba\xcf\xcd\xac\xd7\xa8\xd3\xc3\xd5\xc2";
const char* const kShort = "\xd7\xa8\xd3\xc3";

// Only the values that change with the shape. layoutOf fills the fields by position, so a field
// added or moved here shifts the numbers in its lists. The order is not MakeSeal's: innerBorderGap
// is second here but follows the arc angle in the call.
struct Layout {
    double borderWidth, innerBorderGap;
    double text1CharWidth, text1CharHeight, text1Offset;
    double barWidth, barPenWidth, barHeight, barOffset;
    double text2CharWidth, text2CharHeight, text2Offset;
    double text3CharWidth, text3CharHeight, text3Offset;
};

// Zeros fill the groups a shape has no measures for: the one-line rectangle sets just the border
// and text 1, the diamond everything but text 3.
Layout layoutOf(int32_t shape) {
    switch (shape) {
        case KELVARION_SEAL_TRIANGLE: return {1.0, 0.6, 3.6, 4.0, 0.5, 16, 0.4, 5, 0, 3.2, 3.6, 0.5, 3, 3.5, 0.5};
        case KELVARION_SEAL_DIAMOND: return {1.0, 0.6, 3.2, 3.6, 0, 18, 0.4, 5, 0, 3.0, 3.4, 0, 0, 0, 0};
        case KELVARION_SEAL_RECTANGLE_ONE_LINE: return {1.0, 0.6, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        case KELVARION_SEAL_RECTANGLE_TWO_LINES: return {1.0, 0.6, 5, 6, 0, 0, 0, 0, 0, 6, 7, 0, 0, 0, 0};
        case KELVARION_SEAL_RECTANGLE_TWO_COLUMNS: return {1.0, 0.6, 5, 5, 0, 0, 0, 0, 0, 6, 6, 0, 0, 0, 0};
        // Reached by the three-line rectangle, the last shape in the benchmark's range, and by a
        // shape number without a case of its own.
        default: return {1.0, 0.6, 5, 6, 0, 0, 0, 0, 0, 5, 6, 1, 6, 7, 1};
    }
}

void BM_MakeSeal40mm300dpi(benchmark::State& state) {
    const auto shape = static_cast<int32_t>(state.range(0));
    const Layout l = layoutOf(shape);
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    for (auto _ : state) {
        // All three texts are passed whatever the shape. The literal zeros are, in order, the arc
        // angle of text 1, the emblem size, the arc angle of text 3 and the emblem number;
        // 0x0000FF is red as a COLORREF.
        HDC dc = MakeSeal(shape, kFace, kName, kPurpose, kShort, 40, 40, l.borderWidth, l.text1CharWidth,
                          l.text1CharHeight, l.text1Offset, 0, l.innerBorderGap, 0, l.barWidth, l.barPenWidth,
                          l.barHeight, l.barOffset, l.text2CharWidth, l.text2CharHeight, l.text2Offset,
                          l.text3CharWidth, l.text3CharHeight, l.text3Offset, 0, 0, 0x0000FF, 300, &pixels,
                          &width, &height);
        // Checked before pixels is read, since it is still null if the first call fails.
        if (dc == nullptr) {
            state.SkipWithError("MakeSeal failed");
            break;
        }
        benchmark::DoNotOptimize(pixels[0]);
    }
}
// DenseRange includes both ends and steps by one, so each shape number from the triangle to the
// three-line rectangle gets its own run, reported as aggregates over five repetitions.
BENCHMARK(BM_MakeSeal40mm300dpi)
    ->ArgName("shape")
    ->DenseRange(KELVARION_SEAL_TRIANGLE, KELVARION_SEAL_RECTANGLE_THREE_LINES)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
