/*
 * Times two canvas operations separately: reducing a drawing's canvas pair to 2000 x 2000 output,
 * done on the library's internal drawing state, and a whole MakeSeal call at 300 dpi whose string
 * arguments are all null.
 */
#include <benchmark/benchmark.h>

#include "ink/ink_canvas.h"
#include "kelvarion.h"
#include "support/test_context.h"

namespace {

using namespace kelvarion;

void BM_ReduceCanvas2000(benchmark::State& state) {
    test::TestContext context;
    if (!ink::createCanvasPair(context.drawing, 1000, 1000, 0xFF)) {
        state.SkipWithError("no canvas");
        return;
    }
    for (auto _ : state) {
        ink::reduceCanvas(context.drawing, 2000, 2000);
        benchmark::DoNotOptimize(context.drawing.outputBits[0]);
    }
    // An item is an output pixel, 4,000,000 per iteration, so items per second reads as pixels per
    // second.
    state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}
BENCHMARK(BM_ReduceCanvas2000)->Unit(benchmark::kMicrosecond);

void BM_MakeSealBlank40mm300dpi(benchmark::State& state) {
    uint8_t* pixels;
    int32_t w, h;
    for (auto _ : state) {
        HDC dc = MakeSeal(0, nullptr, nullptr, nullptr, nullptr, 40, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 300, &pixels, &w, &h);
        benchmark::DoNotOptimize(dc);
    }
}
BENCHMARK(BM_MakeSealBlank40mm300dpi)->Unit(benchmark::kMicrosecond);

}  // namespace
