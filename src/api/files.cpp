/*
 * Turns the interface's write flags into a choice for base::replaceFile, which does the writing,
 * and its outcome back into the interface's terms. The flags are checked before that call. A
 * FileError becomes a Failure with KELVARION_ERROR_IO, while any other exception passes through
 * unchanged.
 */
#include "api/files.h"

#include "api/failure.h"
#include "base/file_replacement.h"

namespace kelvarion::api {

void checkWriteFlags(uint32_t flags, const char* field) {
    // Masking out the one known flag leaves the unknown bits: 0 passes, a single stray bit is
    // refused.
    if ((flags & ~KELVARION_WRITE_INTO_LINKS) != 0) {
        badArgument(field, std::to_string(flags) + " has flags that are no KELVARION_WRITE_*");
    }
}

WriteNotice writeFile(const char* path, const void* data, std::size_t size, uint32_t flags) {
    checkWriteFlags(flags, "flags");
    const base::LinkedFiles linked = (flags & KELVARION_WRITE_INTO_LINKS) != 0 ? base::LinkedFiles::CopyInto
                                                                               : base::LinkedFiles::ReplaceName;
    try {
        const base::Replaced replaced = base::replaceFile(path, data, size, linked);
        WriteNotice notice;
        if (replaced.otherNamesKeptOld) notice.flags |= KELVARION_NOTICE_OTHER_NAMES_KEPT;
        notice.text = replaced.notice;
        return notice;
    } catch (const base::FileError& error) {
        fail(KELVARION_ERROR_IO, error.what());
    }
}

}  // namespace kelvarion::api
