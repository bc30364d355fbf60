// The handwriting canvas: strokes drawn at twice the resolution on the
// renderer's canvas pair and reduced into an anti-aliased ink image.
#pragma once

#include <cstdint>

namespace kelvarion::handwriting {

// Canvas size in canvas pixels, set by each successful PrepareWrite.
extern constinit uint32_t g_handwritingCanvasWidth;
extern constinit uint32_t g_handwritingCanvasHeight;

// Forgets the handwriting canvas (at load and unload).
void resetHandwritingCanvas();

}  // namespace kelvarion::handwriting
