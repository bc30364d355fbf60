/*
 * Turns colours into stored pixel values and back, and writes runs of one value into a bitmap's
 * rows. A SpanWriter resolves its colour through pixelValue once, when it is built; both row fills
 * then clip to the bitmap and hand the rest to fillInside, which does no checks of its own.
 * readPixel undoes the same layouts, so a change to the bit or byte order on one side has to be
 * made on the other.
 */
#include "standin/raster/span_writer.h"

#include <algorithm>
#include <cstring>

namespace kelvarion::standin {

uint32_t pixelValue(const Bitmap& bitmap, COLORREF colour) {
    colour &= 0xFFFFFF;
    if (bitmap.bitCount == 1) {
        // A two-colour canvas takes white only for pure white: every other
        // colour the library draws with is ink.
        return colour == 0xFFFFFF ? bitmap.paperIndex : bitmap.inkIndex;
    }
    if (bitmap.bitCount <= 8) return nearestColourIndex(bitmap, colour);
    if (bitmap.bitCount == 16) {
        // Five bits per channel, red highest, top bit clear. The low three bits are lost: red 200
        // is stored as 25 and reads back as 206.
        return ((GetRValue(colour) >> 3) << 10) | ((GetGValue(colour) >> 3) << 5) |
               (GetBValue(colour) >> 3);
    }
    // A COLORREF keeps red in its low byte; swapping red and blue here lets fillInside write the
    // low byte first and get B, G, R.
    return GetBValue(colour) | (GetGValue(colour) << 8) | (GetRValue(colour) << 16);
}

COLORREF readPixel(const Bitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = bitmap.row(y);
    auto fromIndex = [&](unsigned index) -> COLORREF {
        // An index beyond the colour table reads as black instead of running past the table.
        if (index >= bitmap.colourCount) return 0;
        const RGBQUAD& c = bitmap.colours[index];
        return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
    };
    switch (bitmap.bitCount) {
        case 1: return fromIndex((row[x >> 3] >> (7 - (x & 7))) & 1);
        // The even pixel of each pair sits in the high four bits.
        case 4: return fromIndex((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
        case 8: return fromIndex(row[x]);
        case 16: {
            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            // Repeating the top bits at the bottom makes 31 expand to 255, where a plain shift
            // would stop at 248.
            auto expand = [](unsigned five) { return static_cast<uint8_t>((five << 3) | (five >> 2)); };
            return RGB(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
        }
        case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        case 32: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        default: return CLR_INVALID;
    }
}

Bitmap* selectedBitmap(HDC dc) {
    DeviceContext* context = findDc(dc);
    return context == nullptr ? nullptr : context->bitmap;
}

// The writer keeps a reference, so the bitmap must outlive it, and a colour table changed later
// does not alter the value already chosen.
SpanWriter::SpanWriter(Bitmap& bitmap, COLORREF colour)
    : bitmap_(bitmap), value_(pixelValue(bitmap, colour)) {}

void SpanWriter::fillRow(int32_t y, int32_t x0, int32_t x1) const {
    if (y < 0 || y >= bitmap_.height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bitmap_.width);
    if (x0 >= x1) return;
    fillInside(bitmap_.row(y), x0, x1);
}

// Clipping happens before the casts to 32 bits; narrowing first could wrap a far-off coordinate
// into the bitmap.
void SpanWriter::fillRowWide(int64_t y, int64_t x0, int64_t x1) const {
    if (y < 0 || y >= bitmap_.height) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, bitmap_.width);
    if (x0 >= x1) return;
    fillInside(bitmap_.row(static_cast<int32_t>(y)), static_cast<int32_t>(x0), static_cast<int32_t>(x1));
}

// Needs 0 <= x0 < x1 <= width: an empty run would still touch pixels in the 1-bit case.
void SpanWriter::fillInside(uint8_t* row, int32_t x0, int32_t x1) const {
    switch (bitmap_.bitCount) {
        case 1: {
            const uint8_t fillByte = value_ ? 0xFF : 0x00;
            int32_t first = x0 >> 3;
            const int32_t last = (x1 - 1) >> 3;
            // For x0 = 3, x1 = 13 the head mask is 0x1F (pixels 3 to 7 of byte 0) and the tail
            // mask 0xF8 (pixels 8 to 12 of byte 1).
            const uint8_t headMask = static_cast<uint8_t>(0xFF >> (x0 & 7));
            const uint8_t tailMask = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
            // When the run starts and ends in one byte, only the bits in both masks belong to it.
            if (first == last) {
                const uint8_t mask = headMask & tailMask;
                row[first] = static_cast<uint8_t>((row[first] & ~mask) | (fillByte & mask));
                return;
            }
            row[first] = static_cast<uint8_t>((row[first] & ~headMask) | (fillByte & headMask));
            ++first;
            // Whole bytes strictly between head and tail; there are none when the two are
            // neighbours.
            if (last > first) std::memset(row + first, fillByte, static_cast<std::size_t>(last - first));
            row[last] = static_cast<uint8_t>((row[last] & ~tailMask) | (fillByte & tailMask));
            return;
        }
        case 4:
            for (int32_t x = x0; x < x1; ++x) {
                const int shift = (x & 1) ? 0 : 4;
                row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xF << shift)) | ((value_ & 0xF) << shift));
            }
            return;
        case 8:
            std::memset(row + x0, static_cast<int>(value_), static_cast<std::size_t>(x1 - x0));
            return;
        case 16:
            for (int32_t x = x0; x < x1; ++x) {
                row[2 * x] = static_cast<uint8_t>(value_);
                row[2 * x + 1] = static_cast<uint8_t>(value_ >> 8);
            }
            return;
        case 24:
            for (int32_t x = x0; x < x1; ++x) {
                row[3 * x] = static_cast<uint8_t>(value_);
                row[3 * x + 1] = static_cast<uint8_t>(value_ >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(value_ >> 16);
            }
            return;
        case 32: {
            const uint32_t v = value_;
            // The fourth byte is written too, as zero, because the value has only 24 bits.
            for (int32_t x = x0; x < x1; ++x) std::memcpy(row + 4 * x, &v, 4);
            return;
        }
        default:
            return;
    }
}

}  // namespace kelvarion::standin
