/*
 * Runs a whole FileReplacement for content already in memory.
 */
#include "base/file_replacement.h"

namespace kelvarion::base {

// A write that throws skips commit, so the target stays.
Replaced replaceFile(const std::string& path, const void* data, std::size_t size, LinkedFiles linked) {
    FileReplacement file(path, linked);
    file.write(data, size);
    return file.commit();
}

}  // namespace kelvarion::base
