/*
 * Ties the library's process-wide state to loading and unloading: an ELF constructor and
 * destructor both go through processNotification, which creates or frees the drawing context and
 * clears the handwriting canvas.
 */
#include "frame/library.h"

#include "frame/drawing_context.h"
#include "frame/gdi_objects.h"
#include "frame/store_path.h"
#include "handwriting/handwriting_canvas.h"
#include "seal/emblem.h"

namespace kelvarion::frame {

int processNotification(uint32_t reason) {
    switch (reason) {
        case kProcessAttach:
            // A second attach without a detach starts from a fresh context
            // rather than losing the first one.
            freeDrawingContext(g_drawingContext);
            buildStorePath();
            handwriting::resetHandwritingCanvas();
            return createDrawingContext(g_drawingContext) ? 1 : 0;
        case kProcessDetach:
            freeDrawingContext(g_drawingContext);
            seal::g_emblemList.release();
            handwriting::resetHandwritingCanvas();
            gdi::releaseFontCache();
            return 1;
        default:
            return 0;
    }
}

namespace {

// The result is dropped, so a failed creation does not stop the load; it shows later as a context
// that is not ready().
__attribute__((constructor)) void onLoad() { processNotification(kProcessAttach); }
__attribute__((destructor)) void onUnload() { processNotification(kProcessDetach); }

}  // namespace

}  // namespace kelvarion::frame
