// The handwriting canvas: strokes drawn at twice the resolution on the
// renderer's canvas pair and reduced into an anti-aliased ink image.
#pragma once

#include <cstdint>

#include "frame/gdi.h"

namespace kelvarion::handwriting {

// Canvas size in canvas pixels, set by each successful PrepareWrite.
extern constinit uint32_t g_handwritingCanvasWidth;
extern constinit uint32_t g_handwritingCanvasHeight;

// The canvas pair generation (seal::g_canvasGeneration) that the last
// successful PrepareWrite created. A MakeSeal or unload that replaces the
// pair makes it stale, and strokes are then refused.
extern constinit uint64_t g_handwritingGeneration;

// Forgets the handwriting canvas (at load and unload).
void resetHandwritingCanvas();

// True while the pair selected in the drawing context is the one the last
// successful PrepareWrite created.
bool handwritingCanvasCurrent();

// Creates a blank canvas pair of width x height image pixels tinted with
// `colour` and writes the image's pixel address. False (nothing changed,
// nothing written) when the pair cannot be created or `pixels` is null.
bool prepareWrite(uint8_t** pixels, int32_t width, int32_t height, uint32_t colour);

// Draws one stroke (image pixels, pen of `width` image pixels) on the
// handwriting canvas, reduces the whole canvas into the image, writes the
// image's pixel address (unless `pixels` is null) and returns the output
// DC. Without a current handwriting canvas it draws nothing and only hands
// out the current image; with no drawing context at all it returns null.
HDC addLine(uint8_t** pixels, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width);

}  // namespace kelvarion::handwriting
