// The handwriting canvas: strokes drawn at twice the resolution on a drawing
// context's canvas pair and reduced into an anti-aliased ink image.
#pragma once

#include <cstdint>
#include <span>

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

// One straight stroke of a signature in image pixels, with its pen's width
// in image pixels, as AddLine takes it.
struct Segment {
    int32_t x1, y1, x2, y2;
    int32_t width;
};

// Draws a segment on a canvas of twice the resolution as AddLine does: a
// black pen of twice the width, from twice the one end to twice the other
// (doubling wraps in 32 bits; the drawing layer clips what lands outside).
// `selected` is the pen width (canvas pixels) already selected into the DC,
// updated here: a pen is made only for a new width. The pen's success is
// not examined: without a new pen the stroke is drawn with the one already
// selected.
void drawSegment(HDC canvasDc, const Segment& segment, int64_t& selected);

// A whole signature in one pass: a blank canvas pair of width x height
// image pixels tinted with `colour`, every segment drawn on the canvas, then
// the canvas reduced once. The image is what PrepareWrite and one AddLine
// per segment leave, made without a reduction per segment: the cost grows
// with the ink, not with segments x canvas. Writes the image's pixels
// (bottom-up, rows padded to 4 bytes); false (nothing written) when the
// pair cannot be made. It leaves no handwriting canvas for AddLine.
bool drawSignature(ink::DrawingContext& context, int32_t width, int32_t height, uint32_t colour,
                   std::span<const Segment> segments, uint8_t** pixels);

}  // namespace kelvarion::handwriting
