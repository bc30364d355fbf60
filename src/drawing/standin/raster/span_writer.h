// Writes horizontal runs of one colour into a bitmap of any depth. The
// geometry code (lines, strokes, figures, glyphs) decides which pixels; this
// is the one place that knows the 1-, 8-, 24- and 32-bit layouts.
#pragma once

#include <cstdint>

#include "standin/objects.h"

namespace kelvarion::standin {

class SpanWriter {
public:
    SpanWriter(Bitmap& bitmap, COLORREF colour);

    // Paints pixels x0 <= x < x1 of picture row y; anything outside the
    // bitmap is skipped.
    void fillRow(int32_t y, int32_t x0, int32_t x1) const;
    // Paints pixel (x, y) when it lies inside the bitmap.
    void fillPixel(int32_t x, int32_t y) const { fillRow(y, x, x + 1); }
    // fillRow for coordinates computed in 64 bits, which may lie anywhere.
    void fillRowWide(int64_t y, int64_t x0, int64_t x1) const;

    const Bitmap& bitmap() const { return bitmap_; }

private:
    void fillInside(uint8_t* row, int32_t x0, int32_t x1) const;

    Bitmap& bitmap_;
    uint32_t value_;  // palette index, or B G R bytes packed little-endian
};

// The value a colour takes in a bitmap: a palette index for 1- to 8-bit
// bitmaps (on 1-bit ones, white only for 0xFFFFFF), else the colour.
uint32_t pixelValue(const Bitmap& bitmap, COLORREF colour);

// The colour of pixel (x, y), which must lie inside the bitmap.
COLORREF readPixel(const Bitmap& bitmap, int32_t x, int32_t y);

// The bitmap selected into a DC, or null when the handle is not a live DC.
Bitmap* selectedBitmap(HDC dc);

}  // namespace kelvarion::standin
