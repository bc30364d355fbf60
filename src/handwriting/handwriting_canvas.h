// The handwriting canvas: strokes drawn at twice the resolution on a drawing
// context's canvas pair and reduced into an anti-aliased ink image.
#pragma once

#include <cstdint>

#include "drawing/gdi.h"
#include "ink/drawing_context.h"

namespace kelvarion::handwriting {

// What the last successful prepareWrite made: the canvas size in canvas
// pixels, and the generation of the context's canvas pair it created. A
// seal (or a freed context) that replaces the pair makes it stale, and
// strokes are then refused. Zero until a canvas is prepared.
struct HandwritingCanvas {
    uint32_t canvasWidth = 0;
    uint32_t canvasHeight = 0;
    uint64_t generation = 0;
};

// True while the pair selected in the context is the one the handwriting
// canvas's prepareWrite created.
bool handwritingCanvasCurrent(const ink::DrawingContext& context, const HandwritingCanvas& canvas);

// Creates a blank canvas pair of width x height image pixels tinted with
// `colour` and writes the image's pixel address. False (nothing changed,
// nothing written) when the pair cannot be created or `pixels` is null.
bool prepareWrite(ink::DrawingContext& context, HandwritingCanvas& canvas, uint8_t** pixels,
                  int32_t width, int32_t height, uint32_t colour);

// Draws one stroke (image pixels, pen of `width` image pixels) on the
// handwriting canvas, reduces the whole canvas into the image, writes the
// image's pixel address (unless `pixels` is null) and returns the output
// DC. Without a current handwriting canvas it draws nothing and only hands
// out the current image; with no drawing context at all it returns null.
HDC addLine(const ink::DrawingContext& context, const HandwritingCanvas& canvas, uint8_t** pixels,
            int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width);

}  // namespace kelvarion::handwriting
