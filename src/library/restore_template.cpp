// RestoreTemplate: takes a file of the host's choice over as the store.
#include "base/guarded_call.h"
#include "library/library.h"
#include "store/templates.h"

using namespace kelvarion;

extern "C" KELVARION_API int32_t KELVARION_CALL RestoreTemplate(const char* path) noexcept {
    return library::lockedCall(0, [&] { return store::restoreTemplate(library::g_library.storePath, path); });
}
