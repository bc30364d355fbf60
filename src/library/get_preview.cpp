// GetPreview: a stored template's name, and its preview painted into a DC.
#include "base/guarded_call.h"
#include "library/library.h"
#include "store/templates.h"

using namespace kelvarion;

extern "C" KELVARION_API int32_t KELVARION_CALL GetPreview(int32_t index, char* name,
                                                          HDC dc) noexcept {
    return library::lockedCall(0, [&] {
        return store::getPreview(library::g_library.storePath, index, name, dc);
    });
}
