/*
 * Opens a shared library by full path next to the seal library, and by bare name if that fails.
 * The loader itself tells where the seal library was loaded from.
 */
#include "cli/library_module.h"

#include <dlfcn.h>

#include "kelvarion_seal.h"

#include "cli/errors.h"

namespace kelvarion::cli {
namespace {

std::string besideSealLibrary(const char* fileName) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&kelvarion_version), &info) == 0 || info.dli_fname == nullptr) return "";
    const std::string seal = info.dli_fname;
    const std::size_t slash = seal.rfind('/');
    // "lib/a.so" gives "lib/" plus the file name. A path without a slash gives an empty string,
    // which skips the first attempt.
    return slash == std::string::npos ? "" : seal.substr(0, slash + 1) + fileName;
}

}  // namespace

void* openBesideSealLibrary(const char* fileName, const std::string& purpose) {
    const std::string beside = besideSealLibrary(fileName);
    void* handle = beside.empty() ? nullptr : dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Describes the last failure, which is that of the attempt by bare name.
        const char* reason = dlerror();
        throw OperationError("cannot " + purpose + ": " + (reason != nullptr ? reason : fileName));
    }
    return handle;
}

}  // namespace kelvarion::cli
