// The library's process-wide state and its loading and unloading: the entry
// that the ELF constructor and destructor call on Linux, as the loader calls
// DllMain on Windows.
#pragma once

#include <cstdint>

#include "api/seal_context.h"
#include "base/guarded_call.h"
#include "base/mutex.h"
#include "store/store_path.h"

namespace kelvarion::library {

// Everything the exports share: one seal context of the UTF-8 interface's
// kind (the drawing context of the process, the emblems registered with
// AddImage, the handwriting canvas) and the store's path, fixed at load. It
// holds only plain values, so it needs no constructor or destructor at
// process start or exit: load fills it and unload empties it.
struct LibraryState : api::SealContext {
    char storePath[store::kMaxPath] = {};
};

extern constinit LibraryState g_library;

// The one lock of the exports that use the process-wide state, or an image
// the library owns: a host calling them from two threads at once gets each
// call whole, one after the other (in which order is the host's business),
// instead of two drawings in one canvas. The UTF-8 interface's contexts need
// none, nor do the exports that touch nothing shared.
extern constinit Mutex g_exportLock;

// guardedCall (the host's floating-point state kept, no exception crossing
// the export) with the body run under g_exportLock.
template <typename Result, typename Body>
Result lockedCall(Result failure, Body&& body) noexcept {
    return guardedCall(failure, [&] {
        const MutexLock lock(g_exportLock);
        return body();
    });
}

// For an export without a result.
template <typename Body>
void lockedCall(Body&& body) noexcept {
    guardedCall([&] {
        const MutexLock lock(g_exportLock);
        body();
    });
}

inline constexpr uint32_t kProcessDetach = 0;
inline constexpr uint32_t kProcessAttach = 1;
inline constexpr uint32_t kThreadAttach = 2;
inline constexpr uint32_t kThreadDetach = 3;

// Attach builds the store path and the drawing context (1 if the context was
// created, else 0 and the library stays loaded with an empty context);
// detach frees the context, the emblem list and the backend's caches (1);
// thread notifications change nothing (0).
int processNotification(uint32_t reason);

}  // namespace kelvarion::library
