// The canvas pair: an 8-bit ink image tinted with the ink colour, and the
// 1-bit canvas of twice its size that is drawn on and reduced into it.
#include <cstdint>

#include "drawing/recording.h"
#include "ink/ink_canvas.h"

namespace kelvarion::ink {

using namespace gdi;

RGBQUAD tintedColour(uint32_t colour, unsigned i) {
    auto channel = [i](unsigned c) {
        return static_cast<uint8_t>(c * i / 255 + 255 - i);
    };
    return RGBQUAD{channel((colour >> 16) & 0xFF), channel((colour >> 8) & 0xFF),
                   channel(colour & 0xFF), 0};
}

bool createCanvasPair(DrawingContext& context, int32_t imageWidth, int32_t imageHeight,
                      uint32_t colour) {
    if (!context.ready()) return false;
    // The image is always bottom-up with a positive size, and the canvas of
    // twice the size must still be a valid bitmap size.
    if (imageWidth <= 0 || imageHeight <= 0 || imageWidth > INT32_MAX / 2 ||
        imageHeight > INT32_MAX / 2) {
        return false;
    }

    DibDescription info = dibDescription(imageWidth, imageHeight, 8);
    for (unsigned i = 0; i < 256; ++i) info.bmiColors[i] = tintedColour(colour, i);
    void* outputBits = nullptr;
    const HBITMAP output = gdi::CreateDIBSection(context.outputDc, asBitmapInfo(info),
                                                 DIB_RGB_COLORS, &outputBits, nullptr, 0);
    if (output == nullptr) return false;

    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biWidth = imageWidth * 2;
    info.bmiHeader.biHeight = imageHeight * 2;
    info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    void* canvasBits = nullptr;
    const HBITMAP canvas = gdi::CreateDIBSection(context.outputDc, asBitmapInfo(info),
                                                 DIB_RGB_COLORS, &canvasBits, nullptr, 0);
    if (canvas == nullptr) {
        gdi::DeleteObject(asObject(output));
        return false;
    }

    gdi::DeleteObject(gdi::SelectObject(context.outputDc, asObject(output)));
    gdi::DeleteObject(gdi::SelectObject(context.canvasDc, asObject(canvas)));
    context.outputBits = static_cast<uint8_t*>(outputBits);
    context.canvasBits = static_cast<uint8_t*>(canvasBits);
    ++context.canvasGeneration;
    return true;
}

BITMAPINFOHEADER selectedBitmapHeader(HDC dc) {
    // A vector DC has no bitmap; its size is what it clips to.
    if (const vector::Record* record = gdi::GetVectorRecord(dc)) {
        return dibDescription(record->width, record->height, 1).bmiHeader;
    }
    DibDescription info = dibDescription(0, 0, 0);
    const auto bitmap = reinterpret_cast<HBITMAP>(gdi::GetCurrentObject(dc, OBJ_BITMAP));
    if (gdi::GetDIBits(dc, bitmap, 0, 0, nullptr, asBitmapInfo(info), DIB_RGB_COLORS) == 0) {
        return BITMAPINFOHEADER{};
    }
    return info.bmiHeader;
}

}  // namespace kelvarion::ink
