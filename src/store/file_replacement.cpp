/*
 * Streams an open source through a 1 MiB buffer into a TemporaryFile and calls replace() only once
 * the last byte is written, so an earlier return leaves the destination alone.
 */
#include "store/file_replacement.h"

#include <cstdint>
#include <vector>

namespace kelvarion::store {
namespace {

bool copyContents(const File& source, File& destination, int64_t limit) {
    std::vector<uint8_t> buffer(1 << 20);
    // Never passes limit, so limit - offset cannot overflow as offset + n could; with limit 10 and
    // offset 8, a read of 3 is refused.
    int64_t offset = 0;
    for (;;) {
        const int64_t n = source.readAt(buffer.data(), buffer.size(), offset);
        if (n < 0) return false;
        if (n == 0) return true;
        // Counted as it is read: a file that grows while it is copied is
        // stopped at the limit too.
        if (n > limit - offset) return false;
        if (!destination.appendAll(buffer.data(), static_cast<std::size_t>(n))) return false;
        offset += n;
    }
}

}  // namespace

bool replaceWithCopy(const File& source, const std::string& destination, int64_t limit) {
    if (destination.empty()) return false;
    const int64_t size = source.size();
    if (size < 0 || size > limit) return false;
    // Resolved first, so the rename replaces a link's target and not the link.
    const std::string target = resolvedPath(destination);
    TemporaryFile temporary(target);
    if (!temporary.valid()) return false;
    if (!copyContents(source, temporary.file(), limit)) return false;
    return temporary.replace();
}

bool replaceableDestination(const char* destination) {
    const PathKind kind = pathKind(destination);
    return kind == PathKind::Missing || kind == PathKind::RegularFile;
}

}  // namespace kelvarion::store
