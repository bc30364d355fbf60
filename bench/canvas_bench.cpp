#include <benchmark/benchmark.h>

#include "frame/drawing_context.h"
#include "kelvarion.h"
#include "seal/canvas.h"

namespace {

using namespace kelvarion;

void BM_ReduceCanvas2000(benchmark::State& state) {
    if (!seal::createCanvasPair(1000, 1000, 0xFF)) {
        state.SkipWithError("no canvas");
        return;
    }
    for (auto _ : state) {
        seal::reduceCanvas(2000, 2000);
        benchmark::DoNotOptimize(frame::g_drawingContext.outputBits[0]);
    }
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
