// Why the template store could not be used. The library's store calls
// answer only 0 on failure; once one has failed, the command looks at the
// store's path itself and names what stands in the way: a lock another
// process holds, a link to nothing, a file where a directory should be, a
// store that is not a regular file, a directory that cannot be made.
#pragma once

#include <string>

namespace kelvarion::cli {

enum class StoreUse { Read, Write };

// A message naming the path and the reason, or an empty string when
// nothing at the store's path explains the failure. A lock is tested
// without waiting: the shared lock for Read, the exclusive one for Write.
std::string storeProblem(const std::string& storePath, StoreUse use);

// Throws OperationError with storeProblem's message when it found one.
void throwIfStoreProblem(const std::string& storePath, StoreUse use);

}  // namespace kelvarion::cli
