// Rendering a seal: its millimetres converted to canvas pixels, the canvas
// pair prepared, the shape drawn and the canvas reduced into the ink image.
#pragma once

#include <cstdint>
#include <string_view>

#include "drawing/gdi.h"
#include "ink/drawing_context.h"
#include "ink/ink_canvas.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::seal {

using ink::FontWeight;
using ink::kDegreesToRadians;
using ink::kQuarterTurn;
using parameters::SealParameters;
using parameters::SealShape;

class EmblemList;

// mm -> canvas pixels: trunc(mm * dotsPerMillimetre) * 2, always even.
int32_t toCanvasPixels(double millimetres, double dotsPerMillimetre);

// The block's lengths in canvas pixels, its arc angles in radians and its
// texts, as every shape drawing receives them, with where it draws.
struct SealGeometry {
    HDC dc = nullptr;        // the canvas DC
    uint8_t* canvasBits = nullptr;  // the pixels of the canvas selected in `dc`
    HDC emblemDc = nullptr;  // the DC through which emblem bitmaps are read
    const EmblemList* emblems = nullptr;
    const SealParameters* parameters = nullptr;
    std::u16string_view face;  // of every font
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    int32_t borderWidth = 0;
    int32_t text1CharWidth = 0;
    int32_t text1CharHeight = 0;
    int32_t text1Offset = 0;
    int32_t innerBorderGap = 0;
    int32_t emblemSize = 0;
    int32_t barWidth = 0;
    int32_t barPenWidth = 0;
    int32_t barHeight = 0;
    int32_t barOffset = 0;
    int32_t text2CharWidth = 0;
    int32_t text2CharHeight = 0;
    int32_t text2Offset = 0;
    int32_t text3CharWidth = 0;
    int32_t text3CharHeight = 0;
    int32_t text3Offset = 0;
    double text1ArcAngle = 0;  // radians
    double text3ArcAngle = 0;
    std::u16string_view text1;
    std::u16string_view text2;
    std::u16string_view text3;
};

// The geometry of a block, for drawing on `canvasDc` (the emblem DC and list
// are left for renderSeal to fill in).
SealGeometry convertGeometry(const SealParameters& parameters, HDC canvasDc = nullptr);

// Selects a black pen of `width` canvas pixels, or a font in the seal's face,
// into the geometry's canvas DC (ink::selectPen, ink::selectFont).
bool selectPen(const SealGeometry& g, uint32_t width);
bool selectFont(const SealGeometry& g, uint32_t width, uint32_t height, double angle,
                FontWeight weight);

// Renders a seal in a drawing context, with the emblems of `emblems`:
// converts the block, creates the canvas pair, whitens the canvas, draws the
// shape and reduces it. Returns the output DC and writes the image's pixels,
// width and height, or null (nothing written).
HDC renderSeal(ink::DrawingContext& context, const EmblemList& emblems, int32_t shape,
               const SealParameters& parameters, uint8_t** pixels, int32_t* imageWidth,
               int32_t* imageHeight);

}  // namespace kelvarion::seal
