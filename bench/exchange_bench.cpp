// Throughput of the Base64 codec and of the BMP text of a seal-sized image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "exchange/base64_codec.h"
#include "exchange/bitmap_export.h"

namespace {

using namespace kelvarion::exchange;

// 67,108,864 bytes, one more than a multiple of three, so the last Base64 group is a partial one.
constexpr uint32_t k64MiB = 64u << 20;

std::vector<uint8_t> randomBytes(std::size_t n) {
    // The fixed seed gives the same bytes on every run, which keeps timings comparable.
    std::mt19937 random(42);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

void BM_EncodeBase64(benchmark::State& state) {
    const std::vector<uint8_t> bytes = randomBytes(k64MiB);
    std::vector<char> text(base64Length(k64MiB) + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeBase64(bytes.data(), k64MiB, text.data()));
        // Makes the compiler treat the text buffer as read, so the writes to it can't be dropped;
        // DoNotOptimize covers only the returned value.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k64MiB);
}
BENCHMARK(BM_EncodeBase64)->Unit(benchmark::kMillisecond);

void BM_DecodeBase64(benchmark::State& state) {
    const std::vector<uint8_t> bytes = randomBytes(k64MiB);
    // decodeBase64 is given no length, so the text needs the extra character as its terminating
    // null.
    std::vector<char> text(base64Length(k64MiB) + 1);
    encodeBase64(bytes.data(), k64MiB, text.data());
    std::vector<uint8_t> decoded(decodeCapacity(text.size() - 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeBase64(text.data(), decoded.data()));
        benchmark::ClobberMemory();
    }
    // Counts the raw bytes, not the Base64 characters, so the rate compares directly with the
    // encoder's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k64MiB);
}
BENCHMARK(BM_DecodeBase64)->Unit(benchmark::kMillisecond);

void BM_GetImageBase64(benchmark::State& state) {
    constexpr int32_t side = 2000;
    // One byte per pixel, 4,000,000 in all.
    const std::vector<uint8_t> pixels = randomBytes(std::size_t{side} * side);
    std::vector<char> text(imageBase64Size(side, side) + 1);
    for (auto _ : state) {
        writeImageBase64(text.data(), pixels.data(), side, side, 300, 0x0000FF);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GetImageBase64)->Unit(benchmark::kMillisecond);

}  // namespace
