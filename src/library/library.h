// The library's process-wide state and its loading and unloading: the entry
// that the ELF constructor and destructor call on Linux, as the loader calls
// DllMain on Windows.
#pragma once

#include <cstdint>

#include "api/seal_context.h"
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
