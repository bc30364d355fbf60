// The library's process-wide state and its loading and unloading: the entry
// that the ELF constructor and destructor call on Linux, as the loader calls
// DllMain on Windows.
#pragma once

#include <cstdint>

#include "handwriting/handwriting_canvas.h"
#include "ink/drawing_context.h"
#include "seal/emblem.h"
#include "store/store_path.h"

namespace kelvarion::library {

// Everything the exports share: the one drawing context of the process, the
// registered emblems, the store's path (fixed at load) and the handwriting
// canvas. It holds only plain values, so it needs no constructor or
// destructor at process start or exit: load fills it and unload empties it.
struct LibraryState {
    ink::DrawingContext context;
    seal::EmblemList emblems;
    char storePath[store::kMaxPath] = {};
    handwriting::HandwritingCanvas handwriting;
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
