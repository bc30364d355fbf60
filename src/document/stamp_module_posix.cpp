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
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&runStampJob), &info) == 0 || info.dli_fname == nullptr) return ".";
    std::error_code error;
    fs::path self = fs::canonical(info.dli_fname, error);
    if (error) self = info.dli_fname;
    return self.parent_path();
}

std::mutex g_loading;
StampModuleEntry* g_entry = nullptr;  // once loaded, for the life of the process

// The module's entry, or null with `why` saying what went wrong.
StampModuleEntry* loadModule(std::string& why) {
    const std::lock_guard lock(g_loading);
    if (g_entry != nullptr) return g_entry;
    const fs::path folder = ownFolder();
    const fs::path candidates[] = {folder / kStampModuleName, folder / "kelvarion" / kStampModuleName};
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error)) continue;
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            why = "cannot load the stamping module " + candidate.string() + ": " +
                  (reason != nullptr ? reason : "unknown error");
            return nullptr;
        }
        void* symbol = dlsym(handle, kStampModuleEntry);
        if (symbol == nullptr) {
            dlclose(handle);
            why = "the stamping module " + candidate.string() + " has no " + kStampModuleEntry;
            return nullptr;
        }
        g_entry = reinterpret_cast<StampModuleEntry*>(symbol);
        return g_entry;
    }
    why = "the stamping module is missing (looked for " + candidates[0].string() + " and " +
          candidates[1].string() + ")";
    return nullptr;
}

}  // namespace

void runStampJob(StampJob& job) {
    std::string why;
    StampModuleEntry* entry = loadModule(why);
    if (entry == nullptr) {
        job.outcome.status = KELVARION_ERROR_UNAVAILABLE;
        job.outcome.message = "cannot stamp: " + why;
        return;
    }
    entry(KELVARION_VERSION_STRING, &job);
}

}  // namespace kelvarion::document
