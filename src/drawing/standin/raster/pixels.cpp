// Single pixels and rectangle fills.
#include <algorithm>

#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

// The result is the stored pixel resolved back to a colour, so it can differ from the colour last
// written: on a 1-bit bitmap a grey reads back as the ink entry.
COLORREF GetPixel(HDC dc, int x, int y) {
    Bitmap* bitmap = selectedBitmap(dc);
    if (bitmap == nullptr || !bitmap->contains(x, y)) return CLR_INVALID;
    const COLORREF colour = readPixel(*bitmap, x, y);
    return colour;
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
    Bitmap* bitmap = selectedBitmap(dc);
    if (bitmap == nullptr) return FALSE;
    if (!bitmap->contains(x, y)) return FALSE;
    if (bitmap->bitCount == 1) {
        // The common case (emblem stamping writes one canvas pixel at a
        // time): set or clear one bit without resolving the colour again.
        const bool paper = (colour & 0xFFFFFF) == 0xFFFFFF;
        // Nothing clips from here on, so the contains check above must come first. The leftmost
        // pixel is the top bit: x = 10 gives byte 1 and mask 0x20.
        uint8_t& byte = bitmap->row(y)[x >> 3];
        const auto mask = static_cast<uint8_t>(0x80u >> (x & 7));
        // Either index may be the zero one, so white can mean clearing the bit.
        if ((paper ? bitmap->paperIndex : bitmap->inkIndex) != 0) byte |= mask;
        else byte = static_cast<uint8_t>(byte & ~mask);
        return TRUE;
    }
    SpanWriter(*bitmap, colour).fillPixel(x, y);
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brushHandle) {
    Bitmap* bitmap = selectedBitmap(dc);
    Brush* brush = findBrush(brushHandle);
    if (bitmap == nullptr || brush == nullptr || rect == nullptr) return 0;
    const SpanWriter writer(*bitmap, brush->colour);
    // Rows are clamped here and columns in fillRow. An empty or inverted rectangle paints nothing
    // and still returns 1.
    const int32_t top = std::max(rect->top, 0);
    const int32_t bottom = std::min(rect->bottom, bitmap->height);
    for (int32_t y = top; y < bottom; ++y) writer.fillRow(y, rect->left, rect->right);
    return 1;
}

}  // namespace kelvarion::standin
