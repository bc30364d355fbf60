/*
 * Turns a seal's millimetre measurements into a finished image. convertGeometry fixes the lengths
 * in canvas pixels, drawSeal paints the chosen shape on a canvas twice as wide and high as the
 * image, and renderSeal has that canvas reduced into the output. The geometry is the state they
 * share: it keeps a pointer to the parameter block, so the block must outlive it. The canvas pair
 * can be created only after the conversion, which yields its size, and must exist before anything
 * is drawn.
 */
#include "seal/render_seal.h"

#include "base/numeric.h"
#include "parameters/convert_text.h"
#include "seal/emblem.h"
#include "seal/shapes.h"

namespace kelvarion::seal {

using namespace gdi;
using parameters::fieldText;
using parameters::kFaceCapacity;
using parameters::kTextCapacity;

// Truncating before doubling is what keeps the result even, so that half() loses nothing later. At
// 300 dpi, 0.5 mm is about 5.9 image pixels, which becomes 5 and then 10; doubling first would
// give 11. A length below one image pixel becomes 0, so callers that must tell "absent" from
// "tiny" test the millimetres instead.
int32_t toCanvasPixels(double millimetres, double dotsPerMillimetre) {
    return wrapMul(truncToInt32(millimetres * dotsPerMillimetre), 2);
}

SealGeometry convertGeometry(const SealParameters& p, HDC canvasDc, const SealExtension* extension) {
    // Dots per millimetre first, then the product: 25.4 mm at 96 dpi is
    // exactly 96 image pixels.
    const double dpmm = static_cast<double>(p.dpi) / 25.4;
    SealGeometry g;
    g.dc = canvasDc;
    g.parameters = &p;
    g.face = fieldText(p.fontFace, kFaceCapacity);
    g.fontCharSet = extension != nullptr ? ink::kDefaultCharSet : ink::kGb2312CharSet;
    g.canvasWidth = toCanvasPixels(p.width, dpmm);
    g.canvasHeight = toCanvasPixels(p.height, dpmm);
    g.borderWidth = toCanvasPixels(p.borderWidth, dpmm);
    g.text1CharWidth = toCanvasPixels(p.text1CharWidth, dpmm);
    g.text1CharHeight = toCanvasPixels(p.text1CharHeight, dpmm);
    g.text1Offset = toCanvasPixels(p.text1Offset, dpmm);
    g.innerBorderGap = toCanvasPixels(p.innerBorderGap, dpmm);
    g.emblemSize = toCanvasPixels(p.emblemSize, dpmm);
    g.barWidth = toCanvasPixels(p.barWidth, dpmm);
    g.barPenWidth = toCanvasPixels(p.barPenWidth, dpmm);
    g.barHeight = toCanvasPixels(p.barHeight, dpmm);
    g.barOffset = toCanvasPixels(p.barOffset, dpmm);
    g.text2CharWidth = toCanvasPixels(p.text2CharWidth, dpmm);
    g.text2CharHeight = toCanvasPixels(p.text2CharHeight, dpmm);
    g.text2Offset = toCanvasPixels(p.text2Offset, dpmm);
    g.text3CharWidth = toCanvasPixels(p.text3CharWidth, dpmm);
    g.text3CharHeight = toCanvasPixels(p.text3CharHeight, dpmm);
    g.text3Offset = toCanvasPixels(p.text3Offset, dpmm);
    g.text1ArcAngle = p.text1ArcAngle * kDegreesToRadians;
    g.text3ArcAngle = p.text3ArcAngle * kDegreesToRadians;
    g.text1 = fieldText(p.text1, kTextCapacity);
    g.text2 = fieldText(p.text2, kTextCapacity);
    g.text3 = fieldText(p.text3, kTextCapacity);
    g.innerBorderWidth = g.borderWidth;
    if (extension != nullptr) {
        for (std::size_t i = 0; i < parameters::kTextSlotCount; ++i) {
            g.faces[i] = extension->styles[i].face;
            g.weights[i] = extension->styles[i].weight;
        }
        // Zero means the extension gives no width, and the border's pen set above stays.
        if (extension->innerBorderWidth != 0.0) g.innerBorderWidth = toCanvasPixels(extension->innerBorderWidth, dpmm);
        g.sequence = extension->sequence;
        g.sequenceCharWidth = toCanvasPixels(extension->sequenceCharWidth, dpmm);
        g.sequenceCharHeight = toCanvasPixels(extension->sequenceCharHeight, dpmm);
        g.sequenceOffset = toCanvasPixels(extension->sequenceOffset, dpmm);
    }
    return g;
}

// With a border of 10, a gap of 6 and an inner pen of 4 this is 5 + 6 + 2 = 13. The shapes add
// half the border again, 18 from the canvas edge, so the inner stroke's outer edge lies at 16,
// just past border and gap.
int32_t SealGeometry::innerLineDistance() const {
    // Both pens are even (canvas lengths are), so with the border's own
    // width this is borderWidth + innerBorderGap.
    return wrapAdd(wrapAdd(half(borderWidth), innerBorderGap), half(innerBorderWidth));
}

bool selectPen(const SealGeometry& g, uint32_t width) { return ink::selectPen(g.dc, width); }

bool selectFont(const SealGeometry& g, uint32_t width, uint32_t height, double angle,
                FontWeight weight) {
    return ink::selectFont(g.dc, g.face, width, height, angle, weight, g.fontCharSet);
}

bool selectFont(const SealGeometry& g, std::u16string_view face, uint32_t width, uint32_t height, double angle,
                FontWeight weight) {
    return ink::selectFont(g.dc, face, width, height, angle, weight, g.fontCharSet);
}

bool drawSeal(const SealGeometry& geometry, int32_t shape) {
    const RECT whole{0, 0, geometry.canvasWidth, geometry.canvasHeight};
    // The white fill has to come first: the shapes paint only their own strokes, texts and emblem,
    // and an unknown shape relies on it for its blank image.
    gdi::FillRect(geometry.dc, &whole, reinterpret_cast<HBRUSH>(gdi::GetStockObject(WHITE_BRUSH)));
    gdi::SetTextAlign(geometry.dc, TA_CENTER | TA_TOP);
    // An opaque background would let each character's cell wipe out lines and neighbouring
    // characters beneath it.
    gdi::SetBkMode(geometry.dc, TRANSPARENT);
    gdi::SetTextColor(geometry.dc, RGB(0, 0, 0));

    switch (static_cast<SealShape>(shape)) {
        case SealShape::Round: return drawRoundSeal(geometry);
        case SealShape::Triangle: return drawTriangleSeal(geometry);
        case SealShape::Diamond: return drawDiamondSeal(geometry);
        case SealShape::RectangleOneLine:
        case SealShape::RectangleTwoLines:
        case SealShape::RectangleTwoColumns:
        case SealShape::RectangleThreeLines:
            return drawRectangleSeal(static_cast<SealShape>(shape), geometry);
        default: return true;  // unknown shapes give a blank image
    }
}

// The outputs are written only after drawing has succeeded, so a null return leaves the caller's
// variables as they were. The DC and pixel pointer handed back are the context's own, not copies.
HDC renderSeal(ink::DrawingContext& context, const EmblemList& emblems, int32_t shape,
               const SealParameters& parameters, uint8_t** pixels, int32_t* imageWidth,
               int32_t* imageHeight, EmblemStamp* stampCache, const SealExtension* extension) {
    if (!context.ready()) return nullptr;
    // The canvas DC is taken before the canvas pair is created, so createCanvasPair must keep
    // using this same DC.
    SealGeometry geometry = convertGeometry(parameters, context.canvasDc, extension);
    geometry.emblemDc = context.emblemDc;
    geometry.emblems = &emblems;
    geometry.stampCache = stampCache;
    // Canvas lengths are even, so halving is exact: 25.4 mm at 96 dpi gives a canvas of 192 and an
    // image of 96.
    const int32_t width = half(geometry.canvasWidth);
    const int32_t height = half(geometry.canvasHeight);
    if (!ink::createCanvasPair(context, width, height, parameters.colour)) return nullptr;
    // Set only now, because the pixels belong to the canvas just created; the emblem is stamped
    // through this pointer.
    geometry.canvasBits = context.canvasBits;

    const bool drawn = drawSeal(geometry, shape);
    if (!drawn) return nullptr;

    ink::reduceCanvas(context, static_cast<uint32_t>(geometry.canvasWidth),
                      static_cast<uint32_t>(geometry.canvasHeight));
    *pixels = context.outputBits;
    *imageWidth = width;
    *imageHeight = height;
    return context.outputDc;
}

}  // namespace kelvarion::seal
