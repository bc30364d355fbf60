// Replacing a whole file atomically: the copy is written to a temporary file
// beside the destination, flushed to disk and renamed over it, so a crash or
// a full disk leaves either the old file or the new one, never a mixture.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "store/platform_file.h"

namespace kelvarion::store {

// Replaces `destination` (or, when it is a symbolic link, the file it points
// to) with a copy of everything readable from `source`, which is read from
// its start. The new file is readable by its owner only. False on any
// failure, and when the source holds more than `limit` bytes, with the
// destination left as it was and no temporary file behind.
bool replaceWithCopy(const File& source, const std::string& destination,
                     int64_t limit = std::numeric_limits<int64_t>::max());

// Whether a copy may be put at `destination`: nothing is there yet, or a
// regular file is (a link is followed). A device, a FIFO, a socket, a
// directory or a link to nothing is never replaced.
bool replaceableDestination(const char* destination);

}  // namespace kelvarion::store
