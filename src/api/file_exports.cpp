// The UTF-8 interface's writing of files.
#include "api/exports.h"
#include "api/files.h"
#include "base/file_replacement.h"

using namespace kelvarion;

extern "C" {

KELVARION_SEAL_API kelvarion_status kelvarion_file_write(kelvarion_context* context, const char* path,
                                                        const uint8_t* data, size_t size, uint32_t flags,
                                                        uint32_t* notices) noexcept {
    return api::guarded(context, [&] {
        // The message tells null from empty, as "path: null" or "path: empty", and it is thrown
        // before anything is written.
        if (path == nullptr || path[0] == '\0') api::badArgument("path", path == nullptr ? "null" : "empty");
        // Null data is accepted with size 0, so an empty buffer needs no pointer.
        if (data == nullptr && size != 0) api::badArgument("data", "null");
        const api::WriteNotice notice = api::writeFile(path, data, size, flags);
        // Reached only when writeFile has returned, so a failed call leaves the caller's notices
        // as they were. The pointer is optional; the text goes into the context either way.
        if (notices != nullptr) *notices = notice.flags;
        api::setNotice(context, notice.text.c_str());
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_file_remove_leftovers(kelvarion_context* context, const char* directory,
                                                                   size_t* removed) noexcept {
    return api::guarded(context, [&] {
        if (directory == nullptr || directory[0] == '\0') {
            api::badArgument("directory", directory == nullptr ? "null" : "empty");
        }
        const std::size_t count = base::removeAllAbandonedTemporaries(directory);
        // Optional too, and stored only once the removal has returned without throwing.
        if (removed != nullptr) *removed = count;
    });
}

}  // extern "C"
