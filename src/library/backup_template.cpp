// BackupTemplate: copies the whole store to a file of the host's choice.
#include "base/guarded_call.h"
#include "library/library.h"
#include "store/templates.h"

using namespace kelvarion;

extern "C" KELVARION_API int32_t KELVARION_CALL BackupTemplate(const char* path) noexcept {
    return library::lockedCall(0, [&] { return store::backupTemplate(library::g_library.storePath, path); });
}
