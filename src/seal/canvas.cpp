/*
 * Renders a seal from a block of millimetre measurements into a tinted 8-bit image, smoothing
 * edges by drawing at twice the size. renderSeal converts the block, replaces the canvas pair,
 * lets the shape's function paint black on the 1-bit canvas through selectPen and selectFont, then
 * has reduceCanvas count the black pixels of each 2 x 2 block. The counts become palette indices,
 * and the palette alone carries the colour. The steps share g_drawingContext and
 * g_currentParameters, so two renders must not overlap.
 */
#include "seal/canvas.h"

#include <array>
#include <cstring>

#include "frame/drawing_context.h"
#include "seal/convert_text.h"
#include "seal/numeric.h"
#include "seal/shapes.h"

namespace kelvarion::seal {

using namespace gdi;
using frame::g_drawingContext;

constinit const SealParameters* g_currentParameters = nullptr;
constinit uint64_t g_canvasGeneration = 0;

// Truncating before doubling keeps the result even, so halving it later loses nothing. For
// example, 10 mm at 96 dpi is 37.8 dots, cut to 37 and doubled to 74; doubling first would give
// 75.
int32_t toCanvasPixels(double millimetres, double dotsPerMillimetre) {
    return wrapMul(truncToInt32(millimetres * dotsPerMillimetre), 2);
}

// The result keeps a pointer to p, so it must not outlive the block.
SealGeometry convertGeometry(const SealParameters& p) {
    // Dots per millimetre first, then the product: 25.4 mm at 96 dpi is
    // exactly 96 image pixels.
    const double dpmm = static_cast<double>(p.dpi) / 25.4;
    SealGeometry g;
    g.dc = g_drawingContext.canvasDc;
    g.parameters = &p;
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
    return g;
}

// The colour holds blue in bits 16 to 23 and red in the lowest byte, while RGBQUAD starts with
// blue. At i = 64 a channel of 0 gives 0 + 255 - 64 = 191 and one of 255 stays 255.
RGBQUAD tintedColour(uint32_t colour, unsigned i) {
    auto channel = [i](unsigned c) {
        return static_cast<uint8_t>(c * i / 255 + 255 - i);
    };
    return RGBQUAD{channel((colour >> 16) & 0xFF), channel((colour >> 8) & 0xFF),
                   channel(colour & 0xFF), 0};
}

bool createCanvasPair(int32_t imageWidth, int32_t imageHeight, uint32_t colour) {
    frame::DrawingContext& context = g_drawingContext;
    if (!context.ready()) return false;
    // The image is always bottom-up with a positive size, and the canvas of
    // twice the size must still be a valid bitmap size.
    if (imageWidth <= 0 || imageHeight <= 0 || imageWidth > INT32_MAX / 2 ||
        imageHeight > INT32_MAX / 2) {
        return false;
    }

    BITMAPINFO info = dibDescription(imageWidth, imageHeight, 8);
    for (unsigned i = 0; i < 256; ++i) info.bmiColors[i] = tintedColour(colour, i);
    void* outputBits = nullptr;
    const HBITMAP output =
        CreateDIBSection(context.outputDc, &info, DIB_RGB_COLORS, &outputBits, nullptr, 0);
    if (output == nullptr) return false;

    // The description is reused: a 1-bit bitmap has only two palette entries, so the tinted ones
    // after them do not matter. Index 0 is black, which is why the reduction counts zero bits as
    // ink.
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biWidth = imageWidth * 2;
    info.bmiHeader.biHeight = imageHeight * 2;
    info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    void* canvasBits = nullptr;
    const HBITMAP canvas =
        CreateDIBSection(context.outputDc, &info, DIB_RGB_COLORS, &canvasBits, nullptr, 0);
    if (canvas == nullptr) {
        // The context still holds the old pair here, so only the new image has to go.
        DeleteObject(asObject(output));
        return false;
    }

    // A bitmap cannot be deleted while it is selected, so the new one goes in first and
    // SelectObject hands back the old one. Deleting that frees its pixel memory, so both bits
    // pointers must be replaced along with it.
    DeleteObject(SelectObject(context.outputDc, asObject(output)));
    DeleteObject(SelectObject(context.canvasDc, asObject(canvas)));
    context.outputBits = static_cast<uint8_t*>(outputBits);
    context.canvasBits = static_cast<uint8_t*>(canvasBits);
    ++g_canvasGeneration;
    return true;
}

namespace {

// For one canvas byte: the number of black pixels (bit 0) in each of its
// four pairs, the leftmost pair (most significant bits) in the lowest byte.
constexpr std::array<uint32_t, 256> kBlackPairs = [] {
    std::array<uint32_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        uint32_t packed = 0;
        for (unsigned pair = 0; pair < 4; ++pair) {
            // For b = 0xD8, bits 11 01 10 00, the pairs hold 0, 1, 1 and 2 black pixels, packed as
            // 0x02010100.
            const unsigned bits = (b >> (6 - 2 * pair)) & 3;
            const unsigned black = 2 - ((bits & 1) + (bits >> 1));
            packed |= black << (8 * pair);
        }
        table[b] = packed;
    }
    return table;
}();

// Four packed black counts k (0..4) to ink levels 255 - floor(255 * (4 - k) / 4),
// that is 64k, less one when k is 4: 0, 64, 128, 192, 255. Every lane stays
// within its byte once the whole expression is formed.
constexpr uint32_t inkLevels(uint32_t blackCounts) {
    // A count of 4 shifts to 256 and carries into the next lane; taking 1 from its own lane
    // borrows that carry back and leaves 255. Bit 2 is set only for a count of 4, so smaller
    // counts lose nothing.
    return (blackCounts << 6) - ((blackCounts >> 2) & 0x01010101u);
}

static_assert(inkLevels(0x04030100u) == 0xFFC04000u);

}  // namespace

BITMAPINFOHEADER selectedBitmapHeader(HDC dc) {
    BITMAPINFO info = dibDescription(0, 0, 0);
    const auto bitmap = reinterpret_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    // Without a buffer GetDIBits only fills in the header. The zero header of a failure has bit
    // count 0, which reduceCanvas rejects.
    if (GetDIBits(dc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) == 0) return BITMAPINFOHEADER{};
    return info.bmiHeader;
}

bool reduceCanvas(uint32_t canvasWidth, uint32_t canvasHeight) {
    const frame::DrawingContext& context = g_drawingContext;
    if (!context.ready()) return false;
    // Both sizes are read back from the selected bitmaps, so a stale size can
    // never make the reduction step outside them; both must be bottom-up.
    const BITMAPINFOHEADER canvas = selectedBitmapHeader(context.canvasDc);
    const BITMAPINFOHEADER output = selectedBitmapHeader(context.outputDc);
    if (canvas.biBitCount != 1 || static_cast<uint32_t>(canvas.biWidth) != canvasWidth ||
        static_cast<uint32_t>(canvas.biHeight) != canvasHeight || output.biBitCount != 8 ||
        output.biWidth != canvas.biWidth / 2 || output.biHeight != canvas.biHeight / 2) {
        return false;
    }

    const uint32_t imageWidth = canvasWidth / 2;
    const uint32_t imageHeight = canvasHeight / 2;
    // Rows are padded to whole 32-bit words: a canvas 100 pixels wide takes 16 bytes a row and its
    // image, 50 wide, takes 52, filled by 12 groups of four and a rest of 2.
    const std::size_t canvasStride = ((static_cast<std::size_t>(canvasWidth) + 31) / 32) * 4;
    const std::size_t imageStride = (static_cast<std::size_t>(imageWidth) + 3) & ~std::size_t{3};
    const uint32_t wholeGroups = imageWidth / 4;  // canvas bytes giving four pixels each
    const uint32_t rest = imageWidth % 4;
    for (uint32_t r = 0; r < imageHeight; ++r) {
        // Both bitmaps store the bottom row first, so canvas rows 2r and 2r + 1 fall on image row
        // r without a flip.
        const uint8_t* lower = context.canvasBits + (2 * static_cast<std::size_t>(r)) * canvasStride;
        const uint8_t* upper = lower + canvasStride;
        uint8_t* out = context.outputBits + static_cast<std::size_t>(r) * imageStride;
        for (uint32_t i = 0; i < wholeGroups; ++i) {
            // A lane holds at most 2 per row, so the sum of two rows stays within the 0 to 4 that
            // inkLevels expects.
            const uint32_t levels = inkLevels(kBlackPairs[lower[i]] + kBlackPairs[upper[i]]);
            // The lowest lane is the leftmost pixel, so this copy relies on little-endian byte
            // order.
            std::memcpy(out + 4 * i, &levels, 4);
        }
        if (rest != 0) {
            const uint32_t levels =
                inkLevels(kBlackPairs[lower[wholeGroups]] + kBlackPairs[upper[wholeGroups]]);
            // A four-byte copy here would run into the row padding.
            for (uint32_t j = 0; j < rest; ++j) out[4 * wholeGroups + j] = static_cast<uint8_t>(levels >> (8 * j));
        }
    }
    return true;
}

bool selectPen(uint32_t width) {
    const HPEN pen = CreatePen(PS_SOLID, static_cast<int>(width), RGB(0, 0, 0));
    if (pen == nullptr) return false;
    DeleteObject(SelectObject(g_drawingContext.canvasDc, asObject(pen)));
    return true;
}

bool selectFont(uint32_t width, uint32_t height, double angle, bool heavy) {
    // GDI turns text anticlockwise for a positive escapement, so the negation makes positive
    // angles clockwise. An angle of 0.5 radians is 286.48 tenths of a degree, passed as -286.
    const int32_t escapement = wrapNeg(truncToInt32(angle / kRadiansPerTenthDegree));
    char16_t face[kFaceCapacity] = {};
    if (g_currentParameters != nullptr) {
        const std::u16string_view name = fieldText(g_currentParameters->fontFace, kFaceCapacity);
        std::copy(name.begin(), name.end(), face);
    }
    // Escapement and orientation are equal, as GDI's compatible graphics mode requires.
    const HFONT font = CreateFontW(static_cast<int>(height), static_cast<int>(width >> 1),
                                   escapement, escapement, heavy ? FW_HEAVY : FW_BOLD, 0, 0, 0,
                                   GB2312_CHARSET, 0, 0, 0, 0, face);
    if (font == nullptr) return false;
    DeleteObject(SelectObject(g_drawingContext.canvasDc, asObject(font)));
    return true;
}

HDC renderSeal(int32_t shape, const SealParameters& parameters, uint8_t** pixels,
               int32_t* imageWidth, int32_t* imageHeight) {
    frame::DrawingContext& context = g_drawingContext;
    if (!context.ready()) return nullptr;
    const SealGeometry geometry = convertGeometry(parameters);
    // Must be set before any shape selects a font. It stays set after the return, so the block has
    // to live as long as selectFont may still be called.
    g_currentParameters = &parameters;
    const int32_t width = half(geometry.canvasWidth);
    const int32_t height = half(geometry.canvasHeight);
    if (!createCanvasPair(width, height, parameters.colour)) return nullptr;

    const RECT whole{0, 0, geometry.canvasWidth, geometry.canvasHeight};
    // Bit 0 means black on this canvas, so the paper has to be painted before anything is drawn.
    FillRect(context.canvasDc, &whole, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Set anew for each render, because drawTexts switches to bottom alignment for standing arc
    // text and does not switch back.
    SetTextAlign(context.canvasDc, TA_CENTER | TA_TOP);
    SetBkMode(context.canvasDc, TRANSPARENT);
    SetTextColor(context.canvasDc, RGB(0, 0, 0));

    bool drawn = true;
    switch (static_cast<SealShape>(shape)) {
        case SealShape::Round: drawn = drawRoundSeal(geometry); break;
        case SealShape::Triangle: drawn = drawTriangleSeal(geometry); break;
        case SealShape::Diamond: drawn = drawDiamondSeal(geometry); break;
        case SealShape::RectangleOneLine:
        case SealShape::RectangleTwoLines:
        case SealShape::RectangleTwoColumns:
        case SealShape::RectangleThreeLines:
            drawn = drawRectangleSeal(static_cast<SealShape>(shape), geometry);
            break;
        default: break;  // unknown shapes give a blank image
    }
    // The pair has already been replaced, so after a failed drawing the previous image is gone.
    if (!drawn) return nullptr;

    reduceCanvas(static_cast<uint32_t>(geometry.canvasWidth), static_cast<uint32_t>(geometry.canvasHeight));
    *pixels = context.outputBits;
    *imageWidth = width;
    *imageHeight = height;
    // The DC and the pixels still belong to the context; the next successful createCanvasPair
    // frees this image.
    return context.outputDc;
}

}  // namespace kelvarion::seal
