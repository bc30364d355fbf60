// Emblems: host bitmaps registered once with AddImage and stamped, in black
// and white, into the centre of round seals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drawing/gdi.h"

namespace kelvarion::seal {

// The append-only list of registered bitmaps; emblem number k is entry k - 1.
// The host owns the bitmaps. The storage is a plain growable array with no
// static constructor or destructor, so the library's own list exists from
// load to unload, and unloading releases it.
class EmblemList {
public:
    constexpr EmblemList() = default;

    bool append(HBITMAP bitmap);
    std::size_t size() const { return size_; }
    HBITMAP at(std::size_t index) const { return entries_[index]; }
    void release();

private:
    HBITMAP* entries_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Stamps `bitmap` into the square of `side` canvas pixels at (left, top) of
// the 1-bit canvas selected in `canvasDc`, whose pixels are `canvasBits`:
// each pixel samples the bitmap nearest-neighbour; pure white is paper,
// everything else ink. The bitmap is read once through `emblemDc` with
// GetDIBits, never selected, and the square is written straight into the
// canvas's bits. A handle that is not a live bitmap stamps nothing.
void stampEmblem(HDC canvasDc, uint8_t* canvasBits, HDC emblemDc, HBITMAP bitmap, uint32_t side,
                 int32_t left, int32_t top);

}  // namespace kelvarion::seal
