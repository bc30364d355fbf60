#include "seal/emblem.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "drawing/recording.h"
#include "ink/ink_canvas.h"

namespace kelvarion::seal {

using namespace gdi;

bool EmblemList::append(HBITMAP bitmap) {
    if (size_ == capacity_) {
        const std::size_t maxEntries = std::numeric_limits<int32_t>::max();
        if (capacity_ >= maxEntries) return false;
        const std::size_t grown = capacity_ == 0 ? 8 : std::min(capacity_ * 2, maxEntries);
        void* storage = std::realloc(entries_, grown * sizeof(HBITMAP));
        if (storage == nullptr) return false;
        entries_ = static_cast<HBITMAP*>(storage);
        capacity_ = grown;
    }
    entries_[size_++] = bitmap;
    return true;
}

void EmblemList::release() {
    std::free(entries_);
    entries_ = nullptr;
    size_ = capacity_ = 0;
}

namespace {

// The canvas positions a square of `side` pixels starting at `origin` covers
// within [0, limit), with the square's own index of each. Positions wrap
// modulo 2^32 as the rest of the geometry does; only the visible part is
// listed, so a square far larger than the canvas costs no more than the
// canvas itself.
std::vector<std::pair<int32_t, uint32_t>> visibleRun(int32_t origin, uint32_t side, int32_t limit) {
    std::vector<std::pair<int32_t, uint32_t>> run;
    for (int32_t k = 0; k < limit; ++k) {
        const uint32_t index = static_cast<uint32_t>(k) - static_cast<uint32_t>(origin);
        if (index < side) run.emplace_back(k, index);
    }
    return run;
}

}  // namespace

void stampEmblem(HDC canvasDc, HDC emblemDc, HBITMAP bitmap, uint32_t side, int32_t left,
                 int32_t top) {
    // A vector DC takes the library's star as its outline, which is what
    // its pixels would give, sharp at any size.
    if (side <= static_cast<uint32_t>(INT32_MAX) &&
        gdi::StampEmblemOutline(canvasDc, bitmap, left, top, static_cast<int>(side))) {
        return;
    }
    // The part of the square on the canvas, found before the emblem is
    // selected, so that nothing can fail while it is.
    const BITMAPINFOHEADER canvas = ink::selectedBitmapHeader(canvasDc);
    const auto columns = visibleRun(left, side, canvas.biWidth);
    const auto rows = visibleRun(top, side, canvas.biHeight);

    // A handle that is not a live bitmap is refused by SelectObject, and then
    // nothing is stamped.
    const HGDIOBJ previous = gdi::SelectObject(emblemDc, asObject(bitmap));
    if (previous == nullptr) return;

    const BITMAPINFOHEADER emblem = ink::selectedBitmapHeader(emblemDc);
    // A top-down bitmap reports a negative height; its picture rows are the
    // same, so the magnitude is what sampling needs.
    const uint32_t bw = static_cast<uint32_t>(emblem.biWidth);
    const uint32_t bh = static_cast<uint32_t>(emblem.biHeight < 0 ? -static_cast<int64_t>(emblem.biHeight)
                                                                  : emblem.biHeight);
    // Nearest-neighbour sampling towards the top left; pure white is paper,
    // every other colour (and an unreadable pixel) is ink.
    for (const auto& [cx, x] : columns) {
        const auto sx = static_cast<int>(static_cast<uint64_t>(x) * bw / side);
        for (const auto& [cy, y] : rows) {
            const auto sy = static_cast<int>(static_cast<uint64_t>(y) * bh / side);
            const COLORREF colour = gdi::GetPixel(emblemDc, sx, sy);
            gdi::SetPixelV(canvasDc, cx, cy, colour == 0xFFFFFF ? RGB(255, 255, 255) : RGB(0, 0, 0));
        }
    }
    gdi::SelectObject(emblemDc, previous);
}

}  // namespace kelvarion::seal
