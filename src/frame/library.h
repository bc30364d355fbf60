// Loading and unloading: the entry that the library's ELF constructor and
// destructor call, as the loader calls DllMain on Windows.
#pragma once

#include <cstdint>

namespace kelvarion::frame {

inline constexpr uint32_t kProcessDetach = 0;
inline constexpr uint32_t kProcessAttach = 1;
inline constexpr uint32_t kThreadAttach = 2;
inline constexpr uint32_t kThreadDetach = 3;

// Attach builds the store path and the drawing context (1 if the context was
// created, else 0 and the library stays loaded with an empty context);
// detach frees the context, the emblem list and the font cache (1); thread
// notifications change nothing (0).
int processNotification(uint32_t reason);

}  // namespace kelvarion::frame
