// Libraries the command loads only for the command that needs them.
#pragma once

#include <string>

namespace kelvarion::cli {

// Opens `fileName` beside the seal library the command runs on (the build
// tree, or the installed library directory), found from one of its
// functions: a sanitizer's dlopen would not search the command's run path.
// Then by its name alone. Kept loaded for the process. Throws
// OperationError, "cannot <purpose>: <the loader's reason>", when neither
// opens.
void* openBesideSealLibrary(const char* fileName, const std::string& purpose);

}  // namespace kelvarion::cli
