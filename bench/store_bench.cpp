// The template store: loading the last of many records, and saving a seal
// image with its preview, on a disk directory and on tmpfs (where the flush
// to disk costs nothing).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvarion.h"
#include "store/store_path.h"
#include "store/preview.h"
#include "store/template_record.h"
#include "support/scratch_store.h"
#include "support/ring_seal_image.h"

namespace {

using namespace kelvarion;

using test::ScratchStore;

// Five padded digits give each of the 10,000 names the same length, from "seal 00000" to "seal
// 09999".
std::string recordName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "seal %05d", i);
    return name;
}

void BM_LoadLastOfTenThousand(benchmark::State& state) {
    ScratchStore scratch("/tmp");
    if (!scratch.ready()) {
        state.SkipWithError("no scratch store");
        return;
    }
    constexpr int kRecords = 10000;
    {
        // The store file is written directly, in one piece, so that the setup does not go through
        // 10,000 saves. Its directory has to exist before fopen can create the file.
        std::filesystem::create_directories(store::storeDirectory(scratch.path()));
        std::vector<uint8_t> bytes(kRecords * store::kRecordSize, 0);
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = recordName(i);
            // The name goes at the start of record i, at offset i * kRecordSize. The copy leaves
            // out the terminating null; the zero-filled buffer supplies it, along with zeros for
            // the other fields.
            std::memcpy(&bytes[i * store::kRecordSize], name.c_str(), name.size());
        }
        std::FILE* file = std::fopen(scratch.path(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // "seal 09999" is the final record in the file, so a search from the front has to pass the
    // 9,999 others.
    const std::string last = recordName(kRecords - 1);
    int32_t shape;
    // LoadFromTemplate is given bare pointers and no sizes, so these buffers must be large enough
    // for whatever a record holds.
    char face[64], t1[512], t2[512], t3[512];
    // The 20 measures, in the order MakeSeal takes them, from the width to the arc angle of text
    // 3.
    double m[20];
    uint32_t emblem, colour, dpi;
    for (auto _ : state) {
        const int32_t found = LoadFromTemplate(
            &shape, last.c_str(), face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6],
            &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &m[16], &m[17],
            &m[18], &m[19], &emblem, &colour, &dpi);
        if (found != 1) state.SkipWithError("not found");
        benchmark::DoNotOptimize(shape);
    }
}
BENCHMARK(BM_LoadLastOfTenThousand)->Unit(benchmark::kMillisecond);

// Argument 0: the store on the disk under /tmp; 1: on tmpfs (/dev/shm).
void BM_SaveSealImage945(benchmark::State& state) {
    ScratchStore scratch(state.range(0) == 0 ? "/tmp" : "/dev/shm");
    if (!scratch.ready()) {
        state.SkipWithError("no scratch store");
        return;
    }
    // Built before the loop so that only the save is timed. The vector's size is never passed on:
    // the 945 x 945 given to the calls must match the image made here.
    const std::vector<uint8_t> pixels = test::ringSealImage();
    for (auto _ : state) {
        // The name stays the same, so the first pass adds a record to the store and later passes
        // overwrite it. The seal is 80 x 80 mm at 300 dpi: 80 / 25.4 * 300 is 944.9, which rounds
        // to the 945 pixels of the image.
        const int32_t saved = SaveToTemplate(
            1, "company seal", "\xcb\xce\xcc\xe5", "\xb2\xe2\xca\xd4", nullptr, nullptr, 80, 80, 1.2,
            8, 8, 1, 240, 0, 15, 0, 0, 0, 0, 4, 4, 10, 3, 3, 20, 0, 1, 0xFF, 300, pixels.data(), 945,
            945);
        if (saved != 1) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveSealImage945)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The preview on its own, without file access, to show how much of BM_SaveSealImage945 is
// computation rather than writing.
void BM_ComputePreview945(benchmark::State& state) {
    const std::vector<uint8_t> pixels = test::ringSealImage();
    for (auto _ : state) {
        store::Preview preview = store::computePreview(pixels.data(), 945, 945);
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_ComputePreview945)->Unit(benchmark::kMicrosecond);

}  // namespace
