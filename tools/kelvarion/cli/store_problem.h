// What stands in the way at the template store's path, once a store call of
// the library has failed: a link to nothing, a file where a directory
// should be, a store that is not a regular file, a directory that cannot be
// made. The store's lock is not looked at: the call waited for it, and its
// own message says when another process held it all that time.
#pragma once

#include <string>

namespace kelvarion::cli {

enum class StoreUse { Read, Write };

// A message naming the path and the reason, or an empty string when
// nothing at the store's path explains the failure.
std::string storeProblem(const std::string& storePath, StoreUse use);

// Throws OperationError with storeProblem's message when it found one.
void throwIfStoreProblem(const std::string& storePath, StoreUse use);

// The path of the library's own store, for messages.
std::string storeLocation();

}  // namespace kelvarion::cli
