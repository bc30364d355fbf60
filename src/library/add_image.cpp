// AddImage: registers a host bitmap as the next emblem number.
#include "base/guarded_call.h"
#include "library/library.h"

using namespace kelvarion;

extern "C" KELVARION_API int32_t KELVARION_CALL AddImage(HBITMAP bitmap) noexcept {
    return library::lockedCall(0, [&] { return library::g_library.emblems.append(bitmap) ? 1 : 0; });
}
