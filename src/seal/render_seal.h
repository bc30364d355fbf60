// Rendering a seal: its millimetres converted to canvas pixels, the canvas
// pair prepared, the shape drawn and the canvas reduced into the ink image.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "drawing/gdi.h"
#include "ink/drawing_context.h"
#include "ink/ink_canvas.h"
#include "parameters/seal_extension.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::seal {

using ink::FontWeight;
using ink::kDegreesToRadians;
using ink::kQuarterTurn;
using parameters::SealExtension;
using parameters::SealParameters;
using parameters::TextSlot;
using parameters::SealShape;

class EmblemList;
struct EmblemStamp;

// mm -> canvas pixels: trunc(mm * dotsPerMillimetre) * 2, always even.
int32_t toCanvasPixels(double millimetres, double dotsPerMillimetre);

// The block's lengths in canvas pixels, its arc angles in radians and its
// texts, as every shape drawing receives them, with where it draws.
struct SealGeometry {
    HDC dc = nullptr;        // the canvas DC
    uint8_t* canvasBits = nullptr;  // the pixels of the canvas selected in `dc`
    HDC emblemDc = nullptr;  // the DC through which emblem bitmaps are read
    const EmblemList* emblems = nullptr;
    EmblemStamp* stampCache = nullptr;  // for emblems that never change, or null
    const SealParameters* parameters = nullptr;
    std::u16string_view face;  // of every font a text is not given its own face for
    // The character set every font asks for (ink::selectFont): GB2312 for
    // the fifteen exports, DEFAULT_CHARSET (the face as named) for the UTF-8
    // interface, whose descriptions come with an extension.
    uint32_t fontCharSet = ink::kGb2312CharSet;
    // Each text's own face (empty: `face`) and weight (0: the shape's), by
    // TextSlot.
    std::array<std::u16string_view, parameters::kTextSlotCount> faces{};
    std::array<int32_t, parameters::kTextSlotCount> weights{};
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
    // The inner border's pen: the border's unless the extension gives one.
    int32_t innerBorderWidth = 0;
    // Round seals: the sequence number, its cell and its top below the centre.
    std::u16string_view sequence;
    int32_t sequenceCharWidth = 0;
    int32_t sequenceCharHeight = 0;
    int32_t sequenceOffset = 0;

    // The face a text is drawn in: its own, or the seal's.
    std::u16string_view faceOf(TextSlot slot) const {
        const std::u16string_view own = faces[static_cast<std::size_t>(slot)];
        return own.empty() ? face : own;
    }
    // How far apart the centre lines of the border and the inner border
    // lie: half of each pen and the gap between them.
    int32_t innerLineDistance() const;
};

// The geometry of a block and what an extension adds to it, for drawing on
// `canvasDc` (the emblem DC and list are left for renderSeal to fill in).
// The extension, when given, must outlive the geometry.
SealGeometry convertGeometry(const SealParameters& parameters, HDC canvasDc = nullptr,
                             const SealExtension* extension = nullptr);

// Selects a black pen of `width` canvas pixels, or a font in the seal's face
// (or in `face`), into the geometry's canvas DC (ink::selectPen,
// ink::selectFont).
bool selectPen(const SealGeometry& g, uint32_t width);
bool selectFont(const SealGeometry& g, uint32_t width, uint32_t height, double angle,
                FontWeight weight);
bool selectFont(const SealGeometry& g, std::u16string_view face, uint32_t width, uint32_t height, double angle,
                FontWeight weight);

// Prepares the geometry's DC as every seal's canvas starts (all white,
// TA_CENTER | TA_TOP, a transparent background, black text) and draws the
// shape on it; any other shape code draws nothing. False as soon as a pen
// or font cannot be made. renderSeal draws this way on its canvas, and a
// vector DC records the same drawing.
bool drawSeal(const SealGeometry& geometry, int32_t shape);

// Renders a seal in a drawing context, with the emblems of `emblems`:
// converts the block, creates the canvas pair, whitens the canvas, draws the
// shape and reduces it. Returns the output DC and writes the image's pixels,
// width and height, or null (nothing written). `stampCache` may keep the
// emblem's stamp between renders when the emblems' pixels never change.
HDC renderSeal(ink::DrawingContext& context, const EmblemList& emblems, int32_t shape,
               const SealParameters& parameters, uint8_t** pixels, int32_t* imageWidth,
               int32_t* imageHeight, EmblemStamp* stampCache = nullptr,
               const SealExtension* extension = nullptr);

}  // namespace kelvarion::seal
