// Data set samples through libkelvarion-dataset's interface: made in memory
// (drawn, rendered, aged, labelled) and saved as PNG and JSON, plain and
// aged, on one thread and on eight (each with a data set of its own, as
// `kelvarion dataset` runs). items_per_second over the CPU time is the
// samples a core makes each second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "kelvarion_dataset.h"

namespace {

std::atomic<uint64_t> nextIndex{0};

kelvarion_dataset* makeDataset(bool aged) {
    kelvarion_dataset* set = nullptr;
    kelvarion_dataset_create(&set);
    kelvarion_dataset_set(set, "seed", "2026");
    if (!aged) kelvarion_dataset_set(set, "effects", "none");
    return set;
}

void BM_DatasetSample(benchmark::State& state) {
    kelvarion_dataset* set = makeDataset(state.range(0) != 0);
    for (auto _ : state) {
        kelvarion_dataset_sample* sample = nullptr;
        if (kelvarion_dataset_sample_make(set, nextIndex++, &sample) != KELVARION_OK) {
            state.SkipWithError(kelvarion_dataset_message(set));
            break;
        }
        benchmark::DoNotOptimize(sample->rgb);
        kelvarion_dataset_sample_free(sample);
    }
    state.SetItemsProcessed(state.iterations());
    kelvarion_dataset_free(set);
}
BENCHMARK(BM_DatasetSample)->ArgName("aged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Samples written as the command writes them: images/NNNNNN.png and
// labels/NNNNNN.json, in a folder of the run's own.
void BM_DatasetSave(benchmark::State& state) {
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("kelvarion-dataset-bench-" + std::to_string(getpid()))).string();
    kelvarion_dataset* set = makeDataset(state.range(0) != 0);
    for (auto _ : state) {
        if (kelvarion_dataset_save(set, nextIndex++, folder.c_str(), nullptr) != KELVARION_OK) {
            state.SkipWithError(kelvarion_dataset_message(set));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    kelvarion_dataset_free(set);
    if (state.thread_index() == 0) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
}
BENCHMARK(BM_DatasetSave)->ArgName("aged")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
