// Finding and loading the stamping module, next to the shared object that
// holds this code.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "document/stamp_module.h"

namespace kelvarion::document {

namespace {

namespace fs = std::filesystem;

// The folder of the library (or of the program the library's code is
// linked into).
fs::path ownFolder() {
    // Asks the dynamic loader which file contains runStampJob, an address inside this code, so the
    // result does not depend on the host program's own location. Failing that, the current folder
    // is used.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&runStampJob), &info) == 0 || info.dli_fname == nullptr) return ".";
    std::error_code error;
    // Symbolic links are resolved so that the module is sought beside the real file; if that
    // fails, the loader's own path serves.
    fs::path self = fs::canonical(info.dli_fname, error);
    if (error) self = info.dli_fname;
    return self.parent_path();
}

// Guards g_module and is held through the whole search, so two first calls at once cannot both
// load the module.
std::mutex g_loading;
void* g_module = nullptr;  // once loaded, for the life of the process

// The module's export `name`, or null with `why` saying what went wrong.
void* moduleEntry(const char* name, std::string& why) {
    const std::lock_guard lock(g_loading);
    if (g_module != nullptr) {
        void* symbol = dlsym(g_module, name);
        if (symbol == nullptr) why = std::string("the stamping module has no ") + name;
        return symbol;
    }
    const fs::path folder = ownFolder();
    // Tried in this order. A missing file leads on to the next candidate, but one that exists and
    // fails to load ends the search with its error.
    const fs::path candidates[] = {folder / kStampModuleName, folder / "kelvarion" / kStampModuleName};
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error)) continue;
        // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a job;
        // RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            why = "cannot load the stamping module " + candidate.string() + ": " +
                  (reason != nullptr ? reason : "unknown error");
            return nullptr;
        }
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr) {
            // g_module is still null, so the next call searches afresh.
            dlclose(handle);
            why = "the stamping module " + candidate.string() + " has no " + name;
            return nullptr;
        }
        // Kept only once a wanted export was found; later calls go straight to dlsym.
        g_module = handle;
        return symbol;
    }
    why = "the stamping module is missing (looked for " + candidates[0].string() + " and " +
          candidates[1].string() + ")";
    return nullptr;
}

}  // namespace

void runStampJob(StampJob& job) {
    std::string why;
    auto* entry = reinterpret_cast<StampModuleEntry*>(moduleEntry(kStampModuleEntry, why));
    if (entry == nullptr) {
        // The module never ran, so the outcome is filled in here.
        job.outcome.status = KELVARION_ERROR_UNAVAILABLE;
        job.outcome.message = "cannot stamp: " + why;
        return;
    }
    entry(KELVARION_VERSION_STRING, &job);
}

void runCompletionJob(CompletionJob& job) {
    std::string why;
    auto* entry = reinterpret_cast<CompletionEntry*>(moduleEntry(kCompletionEntry, why));
    if (entry == nullptr) {
        job.status = KELVARION_ERROR_UNAVAILABLE;
        job.message = "cannot sign: " + why;
        return;
    }
    entry(KELVARION_VERSION_STRING, &job);
}

// Shares the loaded module with the other two calls and differs only in the export and the wording
// of a failure.
void runVerificationJob(VerificationJob& job) {
    std::string why;
    auto* entry = reinterpret_cast<VerificationEntry*>(moduleEntry(kVerificationEntry, why));
    if (entry == nullptr) {
        job.status = KELVARION_ERROR_UNAVAILABLE;
        job.message = "cannot verify: " + why;
        return;
    }
    entry(KELVARION_VERSION_STRING, &job);
}

}  // namespace kelvarion::document
