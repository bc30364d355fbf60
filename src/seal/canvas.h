// The frame around every seal drawing: millimetres to canvas pixels, the
// canvas pair (a 1-bit canvas at twice the resolution and the 8-bit ink
// image it is reduced into), pen and font selection, and renderSeal.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/gdi.h"
#include "seal/seal_parameters.h"

namespace kelvarion::seal {

// The angle constants, written with pi = 3.14159265358979 as the seal
// geometry has always used them.
inline constexpr double kDegreesToRadians = 0.017453292519943278;
inline constexpr double kRadiansPerTenthDegree = 0.0017453292519943279;
inline constexpr double kQuarterTurn = 1.570796326794895;

// mm -> canvas pixels: trunc(mm * dotsPerMillimetre) * 2, always even.
int32_t toCanvasPixels(double millimetres, double dotsPerMillimetre);

// The block's lengths in canvas pixels, its arc angles in radians and its
// texts, as every shape drawing receives them.
struct SealGeometry {
    HDC dc = nullptr;  // the canvas DC
    const SealParameters* parameters = nullptr;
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

SealGeometry convertGeometry(const SealParameters& parameters);

// The block being rendered; selectFont takes the face from it.
extern constinit const SealParameters* g_currentParameters;

// Incremented by every successful createCanvasPair, so that a holder of the
// canvas (the handwriting canvas) can tell that it has been replaced.
extern constinit uint64_t g_canvasGeneration;

// Creates an 8-bit image of width x height tinted with `colour` and a 1-bit
// canvas of twice the size, and selects both, deleting the previous pair.
// On failure nothing changes.
bool createCanvasPair(int32_t imageWidth, int32_t imageHeight, uint32_t colour);

// Reduces each 2 x 2 block of the canvas into one ink level of the image:
// 0, 64, 128, 192 or 255 for 0 to 4 black canvas pixels. The image's row
// padding is not written. Returns false (and does nothing) unless the
// selected canvas and image have exactly these sizes.
bool reduceCanvas(uint32_t canvasWidth, uint32_t canvasHeight);

// Creates a solid black pen of `width` canvas pixels and selects it into the
// canvas DC, deleting the previous pen. False (previous pen kept) on failure.
bool selectPen(uint32_t width);

// Creates a GB2312 font of cell height `height`, average width width / 2,
// escapement -angle in tenths of a degree and weight 900 (heavy) or 700,
// in the face of g_currentParameters, and selects it into the canvas DC.
bool selectFont(uint32_t width, uint32_t height, double angle, bool heavy);

// The header of the bitmap selected into a DC, as GetDIBits reports it
// (width, height, negative for top-down rows, bit count); all zero when
// the DC holds none.
gdi::BITMAPINFOHEADER selectedBitmapHeader(HDC dc);

// Palette entry i of an image tinted with `colour`: white at 0, the colour
// at 255, linear between.
gdi::RGBQUAD tintedColour(uint32_t colour, unsigned i);

// Renders a seal: converts the block, creates the canvas pair, whitens the
// canvas, draws the shape and reduces it. Returns the output DC and writes
// the image's pixels, width and height, or null (nothing written).
HDC renderSeal(int32_t shape, const SealParameters& parameters, uint8_t** pixels,
               int32_t* imageWidth, int32_t* imageHeight);

}  // namespace kelvarion::seal
