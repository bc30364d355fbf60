/*
 * Opens the data set library at run time and fills a table of function pointers from it.
 * datasetLibrary() loads on its first call and hands out the same table from then on, so callers
 * may keep references to it.
 */
#include "commands/dataset_library.h"

#include <dlfcn.h>

#include <string>

#include "cli/errors.h"
#include "cli/library_module.h"

namespace kelvarion::cli {
namespace {

constexpr const char* kLibraryName = "libkelvarion-dataset.so.0";

// `Function` is deduced from the table's field, so the pointer gets the type the header declares.
// The compiler cannot check that name and field belong together; each call in load() must pair
// them rightly.
template <typename Function>
void resolve(void* handle, const char* name, Function& function) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw OperationError(std::string(kLibraryName) + " has no " + name);
    function = reinterpret_cast<Function>(symbol);
}

DatasetLibrary load() {
    void* handle = openBesideSealLibrary(kLibraryName, "make data sets");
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
    // C++ makes this initialisation happen once, even with several threads. If load() throws,
    // nothing is kept and the next call tries again.
    static const DatasetLibrary library = load();
    return library;
}

}  // namespace kelvarion::cli
