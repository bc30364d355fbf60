// `kelvarion dataset`: samples made on every core into a folder, with a
// progress bar, resumable where an earlier run stopped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvarion::cli {

struct DatasetJob {
    uint64_t count = 0;
    std::string seed = "0";
    std::filesystem::path out;
    bool resume = false;
    unsigned threads = 0;  // 0: every core
    std::string dpi = "300";
    std::vector<std::string> strengths;  // EFFECT=VALUE
    bool plain = false;
    std::string kinds;
    bool quiet = false;
};

// Runs the job; UsageError for bad input (nothing written), OperationError
// when a sample cannot be made or written (what was written stays and a
// run with --resume goes on from it).
void runDataset(const DatasetJob& job);

// A list of the effects and kinds, for the command's help.
std::string datasetHelp();

}  // namespace kelvarion::cli
