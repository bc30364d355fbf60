// Handwriting: AddLine on a 600 x 200 image (a 1200 x 400 canvas), one
// short stroke and one full reduction per call; and a whole signature drawn
// in one pass through the UTF-8 interface.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kelvarion.h"
#include "kelvarion_seal.h"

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

namespace {

// A signature of 10,000 one-point strokes (dots of a 3-pixel pen) on a
// 4000 x 4000 image, drawn in one pass through the UTF-8 interface: every
// dot on the canvas, then one reduction of the whole image.
void BM_Signature10000Dots4000x4000(benchmark::State& state) {
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) {
        state.SkipWithError("no context");
        return;
    }
    std::vector<kelvarion_signature_segment> dots;
    for (int32_t i = 0; i < 10000; ++i) {
        const int32_t x = 20 + (i * 37) % 3960, y = 20 + (i * 53) % 3960;
        dots.push_back({x, y, x, y, 3});
    }
    const kelvarion_signature signature{sizeof(kelvarion_signature), 4000, 4000, 0, 300, dots.data(), dots.size()};
    for (auto _ : state) {
        kelvarion_image* image = nullptr;
        if (kelvarion_render_signature(context, &signature, KELVARION_FORMAT_INK, &image) != KELVARION_OK) {
            state.SkipWithError(kelvarion_context_message(context));
            break;
        }
        benchmark::DoNotOptimize(image->pixels[0]);
        kelvarion_image_free(image);
    }
    kelvarion_context_free(context);
}
BENCHMARK(BM_Signature10000Dots4000x4000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
