// Emblems: host bitmaps registered once with AddImage and stamped, in black
// and white, into the centre of round seals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawing/gdi.h"

namespace kelvarion::seal {

// The list of registered bitmaps; emblem number k is entry k - 1. Entries
// are appended; a context of the UTF-8 interface may empty one (null), and
// its number is then never given again. The host owns the bitmaps. The
// storage is a plain growable array with no static constructor or
// destructor, so the library's own list exists from load to unload, and
// unloading releases it.
class EmblemList {
public:
    constexpr EmblemList() = default;

    bool append(HBITMAP bitmap);
    std::size_t size() const { return size_; }
    HBITMAP at(std::size_t index) const { return entries_[index]; }
    void set(std::size_t index, HBITMAP bitmap) { entries_[index] = bitmap; }
    // Drops the last entry.
    void removeLast() { --size_; }
    void release();

private:
    HBITMAP* entries_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A stamp worked out once: the canvas bytes an emblem's square covers and
// the paper bits of each, for one bitmap, side, place and canvas size. A
// context whose emblems never change (the UTF-8 interface copies every
// picture it is given) keeps the last one and stamps the same square again
// without reading or sampling the bitmap.
struct EmblemStamp {
    HBITMAP bitmap = nullptr;  // null: nothing kept
    uint32_t side = 0;
    int32_t left = 0, top = 0;
    int32_t canvasWidth = 0, canvasHeight = 0;
    std::vector<std::size_t> rows;  // byte offset of each stamped canvas row
    std::vector<uint32_t> bytes;    // the byte of a row each column group falls in
    std::vector<uint8_t> masks;     // the square's bits in each of those bytes
    std::vector<uint8_t> paper;     // rows x bytes: the paper bits
};

// Stamps `bitmap` into the square of `side` canvas pixels at (left, top) of
// the 1-bit canvas selected in `canvasDc`, whose pixels are `canvasBits`:
// each pixel samples the bitmap nearest-neighbour; pure white is paper,
// everything else ink. The bitmap is read once through `emblemDc` with
// GetDIBits, never selected, and the square is written straight into the
// canvas's bits. A handle that is not a live bitmap stamps nothing. With
// `cache`, the stamp kept there is used when it is the same one, else the
// new one is kept there; only for bitmaps whose pixels never change.
void stampEmblem(HDC canvasDc, uint8_t* canvasBits, HDC emblemDc, HBITMAP bitmap, uint32_t side,
                 int32_t left, int32_t top, EmblemStamp* cache = nullptr);

}  // namespace kelvarion::seal
