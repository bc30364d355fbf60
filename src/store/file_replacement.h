// Replacing a whole file atomically: the copy is written to a temporary file
// beside the destination, flushed to disk and renamed over it, so a crash or
// a full disk leaves either the old file or the new one, never a mixture.
#pragma once

#include <string>

#include "store/platform_file.h"

namespace kelvarion::store {

// Replaces `destination` (or, when it is a symbolic link, the file it points
// to) with a copy of everything readable from `source`, which is read from
// its start. The new file is readable by its owner only. False on any
// failure, with the destination left as it was and no temporary file behind.
bool replaceWithCopy(const File& source, const std::string& destination);

}  // namespace kelvarion::store
