// AddLine on a 600 x 200 handwriting image (a 1200 x 400 canvas): one
// short stroke and one full reduction per call.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "kelvarion.h"

namespace {

void BM_AddLine600x200(benchmark::State& state) {
    uint8_t* pixels = nullptr;
    if (PrepareWrite(&pixels, 600, 200, 0x000000) != 1) {
        state.SkipWithError("PrepareWrite failed");
        return;
    }
    int32_t x = 0;
    for (auto _ : state) {
        // A pen segment of a signature: a few pixels long, 2 pixels wide,
        // walking across the canvas.
        const int32_t y = 60 + (x % 80);
        HDC dc = AddLine(&pixels, x, y, x + 6, y + 3, 2);
        benchmark::DoNotOptimize(dc);
        benchmark::DoNotOptimize(pixels[0]);
        x = (x + 5) % 590;
    }
}
BENCHMARK(BM_AddLine600x200)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
