#include "store/file_replacement.h"

#include <cstdint>
#include <vector>

namespace kelvarion::store {
namespace {

bool copyContents(const File& source, File& destination) {
    std::vector<uint8_t> buffer(1 << 20);
    int64_t offset = 0;
    for (;;) {
        const int64_t n = source.readAt(buffer.data(), buffer.size(), offset);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!destination.appendAll(buffer.data(), static_cast<std::size_t>(n))) return false;
        offset += n;
    }
}

}  // namespace

bool replaceWithCopy(const File& source, const std::string& destination) {
    if (destination.empty()) return false;
    const std::string target = resolvedPath(destination);
    TemporaryFile temporary(directoryOf(target));
    if (!temporary.valid()) return false;
    if (!copyContents(source, temporary.file())) return false;
    return temporary.replace(target);
}

}  // namespace kelvarion::store
