// The UTF-8 interface: the company seal on one thread, the same seal through
// MakeSeal, and threads rendering different seals at once, each with a
// context of its own. Throughput is items per second (seals); compare the
// multi-threaded runs with the one-thread run of the same benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelvarion.h"
#include "kelvarion_seal.h"

namespace {

// The company seal: 42 mm at 300 dpi, a star, a 12-character name over
// 240 degrees, a title under the star and a 13-digit code on the lower arc.
kelvarion_seal companySeal(const char* name) {
    kelvarion_context* context = nullptr;
    kelvarion_context_create(&context);
    const char* fields[] = {"name", name, "code", "1101080123456", nullptr};
    kelvarion_seal* made = nullptr;
    kelvarion_seal_preset(context, "company", fields, 0, &made);
    kelvarion_context_free(context);
    // The copy points into the preset's seal for the texts it leaves (the
    // faces of single texts, the sequence number), so that is kept for the
    // process; the name and the code are the caller's.
    // (Benchmark threads make theirs at once.)
    static std::mutex lock;
    static std::vector<std::unique_ptr<kelvarion_seal, void (*)(kelvarion_seal*)>> presets;
    const std::lock_guard<std::mutex> held(lock);
    presets.emplace_back(made, kelvarion_seal_free);
    kelvarion_seal seal = *made;
    seal.face = "宋体";
    seal.text1 = name;
    seal.text3 = "1101080123456";
    seal.text2 = "合同专用章";
    seal.text2CharWidth = 4.2;
    seal.text2CharHeight = 4.6;
    seal.text2Offset = 0.6;
    return seal;
}

const char* const kNames[] = {"北京星河云图科技有限公司", "上海云帆国际贸易有限公司", "广州南海食品加工有限公司",
                              "深圳鹏程电子科技有限公司", "杭州西湖龙井茶叶有限公司", "成都蜀锦丝绸制品有限公司",
                              "武汉长江航运物流有限公司", "南京金陵建筑设计有限公司"};

void BM_RenderCompanySeal(benchmark::State& state) {
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) {
        state.SkipWithError("no context");
        return;
    }
    const kelvarion_seal seal = companySeal(kNames[0]);
    for (auto _ : state) {
        kelvarion_image* image = nullptr;
        if (kelvarion_render(context, &seal, KELVARION_FORMAT_INK, &image) != KELVARION_OK) {
            state.SkipWithError(kelvarion_context_message(context));
            break;
        }
        benchmark::DoNotOptimize(image->pixels);
        kelvarion_image_free(image);
    }
    kelvarion_context_free(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderCompanySeal)->Unit(benchmark::kMillisecond);

// The same seal through the fifteen exports (GBK texts, the star as
// emblem 1).
void BM_MakeSealCompanySeal(benchmark::State& state) {
    [[maybe_unused]] static const HBITMAP star = [] {
        const HBITMAP bitmap = CreateStarBitmap(400);
        AddImage(bitmap);
        return bitmap;
    }();
    // 北京星河云图科技有限公司, 合同专用章, 宋体 in GBK.
    const char* name = "\xb1\xb1\xbe\xa9\xd0\xc7\xba\xd3\xd4\xc6\xcd\xbc\xbf\xc6\xbc\xbc\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe";
    const char* title = "\xba\xcf\xcd\xac\xd7\xa8\xd3\xc3\xd5\xc2";
    uint8_t* pixels;
    int32_t w, h;
    for (auto _ : state) {
        HDC dc = MakeSeal(1, "\xcb\xce\xcc\xe5", name, title, "1101080123456", 42, 42, 1.2, 5.6, 6.5, 0.8, 240, 0, 14,
                          14, 0.5, 0, 8.5, 4.2, 4.6, 0.6, 2.4, 2.8, 0.6, 70, 1, 0xFF, 300, &pixels, &w, &h);
        benchmark::DoNotOptimize(dc);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeSealCompanySeal)->Unit(benchmark::kMillisecond);

// Threads rendering different seals at once, each with its own context;
// each thread checks that its last image is the one its seal gives alone.
void BM_RenderCompanySealThreads(benchmark::State& state) {
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) {
        state.SkipWithError("no context");
        return;
    }
    const kelvarion_seal seal = companySeal(kNames[state.thread_index() % 8]);
    kelvarion_image* alone = nullptr;
    if (kelvarion_render(context, &seal, KELVARION_FORMAT_INK, &alone) != KELVARION_OK) {
        state.SkipWithError(kelvarion_context_message(context));
        kelvarion_context_free(context);
        return;
    }
    kelvarion_image* last = nullptr;
    for (auto _ : state) {
        kelvarion_image_free(last);
        last = nullptr;
        if (kelvarion_render(context, &seal, KELVARION_FORMAT_INK, &last) != KELVARION_OK) {
            state.SkipWithError(kelvarion_context_message(context));
            break;
        }
    }
    if (last != nullptr && std::memcmp(last->pixels, alone->pixels, alone->stride * alone->height) != 0) {
        state.SkipWithError("an image differs from the seal rendered alone");
    }
    kelvarion_image_free(last);
    kelvarion_image_free(alone);
    kelvarion_context_free(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderCompanySealThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(2)->Threads(4)->Threads(8);

// Company seals to PNG bytes, each a different name and code, rendered and
// encoded in one call by threads with a context each: what a host issuing
// sealed documents does (python/bench_threads.py times the same through
// Python beside it).
void BM_CompanySealsToPngThreads(benchmark::State& state) {
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) {
        state.SkipWithError("no context");
        return;
    }
    kelvarion_seal seal = companySeal(kNames[0]);
    seal.text2 = "";
    char code[32];
    int64_t i = state.thread_index();
    for (auto _ : state) {
        seal.text1 = kNames[i % 4];
        std::snprintf(code, sizeof code, "%013lld", static_cast<long long>(1101080000000 + i));
        seal.text3 = code;
        uint8_t* data = nullptr;
        std::size_t size = 0;
        if (kelvarion_render_encode(context, &seal, KELVARION_FILE_PNG, &data, &size, nullptr) != KELVARION_OK) {
            state.SkipWithError(kelvarion_context_message(context));
            break;
        }
        kelvarion_bytes_free(data);
        i += state.threads();
    }
    kelvarion_context_free(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompanySealsToPngThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(8);

// From pixels to PNG bytes, the last step of a document host.
void BM_EncodeCompanySealPng(benchmark::State& state) {
    kelvarion_context* context = nullptr;
    kelvarion_context_create(&context);
    const kelvarion_seal seal = companySeal(kNames[0]);
    kelvarion_image* image = nullptr;
    if (kelvarion_render(context, &seal, KELVARION_FORMAT_INK, &image) != KELVARION_OK) {
        state.SkipWithError(kelvarion_context_message(context));
        kelvarion_context_free(context);
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        uint8_t* data = nullptr;
        kelvarion_image_encode(context, image, KELVARION_FILE_PNG, &data, &bytes);
        kelvarion_bytes_free(data);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    kelvarion_image_free(image);
    kelvarion_context_free(context);
}
BENCHMARK(BM_EncodeCompanySealPng)->Unit(benchmark::kMicrosecond);

}  // namespace
