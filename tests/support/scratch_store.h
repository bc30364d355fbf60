// A fresh temporary data directory that the library's store points into
// while the object lives; the previous store path comes back afterwards and
// the directory is removed. For tests and benchmarks of the store exports.
//
//     test::ScratchStore scratch;       // or scratch("/dev/shm") on Linux
//     SaveToTemplate(...);   // writes scratch.path()
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "library/library.h"
#include "store/store_path.h"
#include "support/scratch_directory.h"

namespace kelvarion::test {

class ScratchStore {
public:
    // In the temporary directory (scratch_directory.h), or under `base`.
    explicit ScratchStore(const char* base = nullptr) {
        std::memcpy(saved_, library::g_library.storePath, sizeof saved_);
        root_ = makeScratchDirectory("kelvarion-store", base);
        if (root_.empty()) return;
        pointAt(root_ / "data");
    }
    ~ScratchStore() {
        std::memcpy(library::g_library.storePath, saved_, sizeof saved_);
        if (root_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

    // Points the store at data directory `dataHome`, where the library would
    // place it; a path too long for the store leaves the store unusable.
    static void pointAt(const std::filesystem::path& dataHome) {
        char* path = library::g_library.storePath;
        const std::string wanted = (dataHome / "kelvarion" / store::kStoreFileName).string();
        std::memset(path, 0, store::kMaxPath);
        if (wanted.size() < store::kMaxPath) std::memcpy(path, wanted.c_str(), wanted.size());
    }

    bool ready() const { return !root_.empty() && path()[0] != '\0'; }
    // The store path the library uses now, and the scratch directory.
    static const char* path() { return library::g_library.storePath; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    char saved_[store::kMaxPath] = {};
};

}  // namespace kelvarion::test
