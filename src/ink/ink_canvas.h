// The ink canvas that seals, handwriting, previews and exported images
// share: a 1-bit canvas at twice the resolution, drawn in black, and the
// 8-bit image of ink levels it is reduced into, whose palette runs from
// white to the ink colour; and the selection of the pens and fonts drawn
// with.
#pragma once

#include <cstdint>
#include <string_view>

#include "drawing/gdi.h"
#include "ink/drawing_context.h"

namespace kelvarion::ink {

// Creates an 8-bit image of width x height tinted with `colour` and a 1-bit
// canvas of twice the size, and selects both into the context, deleting the
// previous pair. On failure nothing changes.
bool createCanvasPair(DrawingContext& context, int32_t imageWidth, int32_t imageHeight,
                      uint32_t colour);

// Reduces each 2 x 2 block of the canvas into one ink level of the image:
// 0, 64, 128, 192 or 255 for 0 to 4 black canvas pixels. The image's row
// padding is not written. Returns false (and does nothing) unless the
// selected canvas and image have exactly these sizes.
bool reduceCanvas(const DrawingContext& context, uint32_t canvasWidth, uint32_t canvasHeight);

// Creates a solid black pen of `width` canvas pixels and selects it into the
// canvas DC, deleting the previous pen. False (previous pen kept) on failure.
bool selectPen(HDC canvasDc, uint32_t width);

// The weights seal texts are drawn in: every text is at least bold.
enum class FontWeight : int32_t {
    Bold = 700,
    Heavy = 900,
};

// Creates a font in `face` of cell height `height`, average character width
// width / 2, escapement and orientation -angle in tenths of a degree (a
// positive angle turns the text clockwise), and selects it into the canvas
// DC, deleting the previous font. False (previous font kept) on failure. At
// most 31 units of the face are used. The fifteen exports ask for the
// GB2312 character set, as the original does, and GDI's font mapper then
// prefers a Chinese face to a name without the set; DEFAULT_CHARSET asks for
// the face as named.
inline constexpr uint32_t kGb2312CharSet = 134;  // GB2312_CHARSET
inline constexpr uint32_t kDefaultCharSet = 1;   // DEFAULT_CHARSET
bool selectFont(HDC canvasDc, std::u16string_view face, uint32_t width, uint32_t height,
                double angle, FontWeight weight, uint32_t charSet = kGb2312CharSet);

// The header of the bitmap selected into a DC, as GetDIBits reports it
// (width, height, negative for top-down rows, bit count); all zero when
// the DC holds none. For a vector DC, its size (and 1 bit).
gdi::BITMAPINFOHEADER selectedBitmapHeader(HDC dc);

// Palette entry i of an image tinted with `colour`: white at 0, the colour
// at 255, linear between.
gdi::RGBQUAD tintedColour(uint32_t colour, unsigned i);

// The angle constants, written with pi = 3.14159265358979 as the seal
// geometry has always used them.
inline constexpr double kDegreesToRadians = 0.017453292519943278;
inline constexpr double kRadiansPerTenthDegree = 0.0017453292519943279;
inline constexpr double kQuarterTurn = 1.570796326794895;

}  // namespace kelvarion::ink
