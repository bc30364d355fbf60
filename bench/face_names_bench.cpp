// A host that passes face names typed by its users: every seal in a new
// face name. The heap in use after 100 such seals and after 20 000 shows
// whether the font lookups they leave behind are bounded.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "kelvarion.h"

namespace {

double heapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1 << 20); }

void BM_MakeSealInNewFaceNames(benchmark::State& state) {
    // "星河科技有限公司", "合同专用章": GBK.
    const char* name = "\xd0\xc7\xba\xd3\xbf\xc6\xbc\xbc\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe";
    const char* title = "\xba\xcf\xcd\xac\xd7\xa8\xd3\xc3\xd5\xc2";
    const auto seals = static_cast<int>(state.range(0));
    double after100 = 0;
    int next = 0;
    for (auto _ : state) {
        for (int i = 0; i < seals; ++i) {
            const std::string face = "User Face " + std::to_string(next++);
            uint8_t* pixels = nullptr;
            int32_t w = 0, h = 0;
            HDC dc = MakeSeal(1, face.c_str(), name, title, nullptr, 40, 40, 1.2, 5.4, 6.0, 0.9, 240, 0, 0, 0, 0, 0,
                              0, 4, 4, 1, 0, 0, 0, 0, 0, 0xFF, 300, &pixels, &w, &h);
            benchmark::DoNotOptimize(dc);
            if (i == 99) after100 = heapMegabytes();
        }
    }
    state.counters["heap_MB_after_100"] = after100;
    state.counters["heap_MB_at_end"] = heapMegabytes();
}
BENCHMARK(BM_MakeSealInNewFaceNames)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
