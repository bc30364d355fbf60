// Saving through the journal: a save that overwrites a record in place (the
// old record to the journal, both flushed, the journal removed), in the
// middle of a store of 100 records, on the disk under /tmp and on tmpfs;
// and an open that finds a journal and rolls it back first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvarion.h"
#include "store/journal.h"
#include "store/store_path.h"
#include "store/template_record.h"
#include "store/template_store.h"
#include "support/scratch_store.h"
#include "support/ring_seal_image.h"

namespace {

using namespace kelvarion;

constexpr int kRecords = 100;

// A store of 100 records named "seal 000" ... "seal 099".
bool fillStore(const char* path) {
    std::filesystem::create_directories(store::storeDirectory(path));
    std::vector<uint8_t> bytes(kRecords * store::kRecordSize, 0);
    for (int i = 0; i < kRecords; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seal %03d", i);
        std::memcpy(&bytes[i * store::kRecordSize], name, std::strlen(name));
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Argument 0: the store on the disk under /tmp; 1: on tmpfs (/dev/shm).
void BM_SaveOverwritingInPlace(benchmark::State& state) {
    test::ScratchStore scratch(state.range(0) == 0 ? "/tmp" : "/dev/shm");
    if (!scratch.ready() || !fillStore(scratch.path())) {
        state.SkipWithError("no scratch store");
        return;
    }
    const std::vector<uint8_t> pixels = test::ringSealImage();
    for (auto _ : state) {
        const int32_t saved = SaveToTemplate(
            1, "seal 050", "\xcb\xce\xcc\xe5", "\xb2\xe2\xca\xd4", nullptr, nullptr, 80, 80, 1.2, 8, 8, 1, 240, 0, 15,
            0, 0, 0, 0, 4, 4, 10, 3, 3, 20, 0, 1, 0xFF, 300, pixels.data(), 945, 945);
        if (saved != 1) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveOverwritingInPlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A load that first finds the journal of an overwrite cut short and puts
// the old record back (the journal is laid again, untimed, each time).
void BM_LoadAfterACrash(benchmark::State& state) {
    test::ScratchStore scratch("/tmp");
    if (!scratch.ready() || !fillStore(scratch.path())) {
        state.SkipWithError("no scratch store");
        return;
    }
    int32_t shape;
    char face[64], t1[512], t2[512], t3[512];
    double m[20];
    uint32_t emblem, colour, dpi;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::optional<store::TemplateStore> store =
                store::TemplateStore::open(scratch.path(), store::TemplateStore::Mode::Update);
            if (!store || !store::beginJournal(store->file(), scratch.path(), 50 * store::kRecordSize,
                                               store::kRecordSize)) {
                state.SkipWithError("no journal");
                break;
            }
        }
        state.ResumeTiming();
        const int32_t found = LoadFromTemplate(&shape, "seal 050", face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3],
                                               &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12],
                                               &m[13], &m[14], &m[15], &m[16], &m[17], &m[18], &m[19], &emblem,
                                               &colour, &dpi);
        if (found != 1) state.SkipWithError("not found");
    }
}
BENCHMARK(BM_LoadAfterACrash)->Unit(benchmark::kMillisecond);

}  // namespace
