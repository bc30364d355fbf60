// PrepareWrite: starts a blank handwriting canvas.
#include "base/guarded_call.h"
#include "handwriting/handwriting_canvas.h"
#include "library/library.h"

using namespace kelvarion;

extern "C" KELVARION_API int32_t KELVARION_CALL PrepareWrite(uint8_t** pixels, int32_t width,
                                                            int32_t height,
                                                            uint32_t colour) noexcept {
    return library::lockedCall(0, [&] {
        // Not const, since this call sets up the handwriting record that later AddLine calls read.
        // The context is shared with MakeSeal, and its canvasGeneration lets the handwriting side
        // tell when the canvas has been replaced.
        library::LibraryState& state = library::g_library;
        return handwriting::prepareWrite(state.context, state.handwriting, pixels, width, height,
                                         colour)
                   ? 1
                   : 0;
    });
}
