// AddLine: draws one stroke on the handwriting canvas and updates its image.
#include "base/guarded_call.h"
#include "handwriting/handwriting_canvas.h"
#include "library/library.h"

using namespace kelvarion;

extern "C" KELVARION_API HDC KELVARION_CALL AddLine(uint8_t** pixels, int32_t x1, int32_t y1,
                                                   int32_t x2, int32_t y2,
                                                   int32_t width) noexcept {
    // HDC is spelled out because the result type would otherwise be deduced from nullptr itself.
    return library::lockedCall<HDC>(nullptr, [&] {
        // Const, unlike in PrepareWrite: a stroke uses the handwriting record that call set up and
        // cannot replace it here.
        const library::LibraryState& state = library::g_library;
        return handwriting::addLine(state.context, state.handwriting, pixels, x1, y1, x2, y2,
                                    width);
    });
}
