#include "commands/dataset_library.h"

#include <dlfcn.h>

#include <string>

#include "kelvarion_seal.h"

#include "cli/errors.h"

namespace kelvarion::cli {
namespace {

// Beside the seal library the command runs on (the build tree, or the
// installed library directory), found from one of its functions: a
// sanitizer's dlopen would not search the command's run path. Then by its
// name alone.
constexpr const char* kLibraryName = "libkelvarion-dataset.so.0";

std::string besideSealLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&kelvarion_version), &info) == 0 || info.dli_fname == nullptr) return "";
    const std::string seal = info.dli_fname;
    const std::size_t slash = seal.rfind('/');
    return slash == std::string::npos ? "" : seal.substr(0, slash + 1) + kLibraryName;
}

template <typename Function>
void resolve(void* handle, const char* name, Function& function) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw OperationError(std::string(kLibraryName) + " has no " + name);
    function = reinterpret_cast<Function>(symbol);
}

DatasetLibrary load() {
    const std::string beside = besideSealLibrary();
    void* handle = beside.empty() ? nullptr : dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw OperationError(std::string("cannot make data sets: ") + (reason != nullptr ? reason : kLibraryName));
    }
    DatasetLibrary library{};
    resolve(handle, "kelvarion_dataset_create", library.create);
    resolve(handle, "kelvarion_dataset_free", library.free);
    resolve(handle, "kelvarion_dataset_message", library.message);
    resolve(handle, "kelvarion_dataset_set", library.set);
    resolve(handle, "kelvarion_dataset_settings", library.settings);
    resolve(handle, "kelvarion_dataset_sample_make", library.sampleMake);
    resolve(handle, "kelvarion_dataset_sample_free", library.sampleFree);
    resolve(handle, "kelvarion_dataset_save", library.save);
    resolve(handle, "kelvarion_dataset_text_free", library.textFree);
    resolve(handle, "kelvarion_dataset_rest_entry", library.restEntry);
    resolve(handle, "kelvarion_dataset_effect_count", library.effectCount);
    resolve(handle, "kelvarion_dataset_effect_at", library.effectAt);
    resolve(handle, "kelvarion_dataset_kind_count", library.kindCount);
    resolve(handle, "kelvarion_dataset_kind_at", library.kindAt);
    // Kept loaded for the process: the functions are called to the end.
    return library;
}

}  // namespace

const DatasetLibrary& datasetLibrary() {
    static const DatasetLibrary library = load();
    return library;
}

}  // namespace kelvarion::cli
