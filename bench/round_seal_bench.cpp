#include <benchmark/benchmark.h>

#include "kelvarion.h"

namespace {

// The standard company seal: 40 mm at 300 dpi, a 12-character name over
// 240 degrees, a 14 mm star, a line under it and a 13-digit code below.
void BM_MakeSealCompany(benchmark::State& state) {
    // Registered once per process as emblem number 1: the benchmark runs
    // this function several times, and emblems are never unregistered.
    [[maybe_unused]] static const HBITMAP star = [] {
        const HBITMAP bitmap = CreateStarBitmap(400);
        AddImage(bitmap);
        return bitmap;
    }();
    uint8_t* pixels;
    int32_t w, h;
    const char* name =
        "\xd0\xc7\xba\xd3\xd4\xc6\xcd\xbc\xbf\xc6\xbc\xbc\xb7\xa2\xd5\xb9\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe";
    for (auto _ : state) {
        HDC dc = MakeSeal(1, "\xcb\xce\xcc\xe5", name, nullptr, "1101081234567", 40, 40, 1.2, 5.4, 6.0,
                          0.9, 240, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0xFF, 300,
                          &pixels, &w, &h);
        benchmark::DoNotOptimize(dc);
    }
    // The star's centre is ink: the emblem was stamped.
    if (pixels[(h / 2) * ((w + 3) & ~3) + w / 2] != 255) {
        state.SkipWithError("the emblem was not stamped");
    }
}
BENCHMARK(BM_MakeSealCompany)->Unit(benchmark::kMillisecond);

}  // namespace
