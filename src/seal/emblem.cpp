#include "seal/emblem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "frame/drawing_context.h"
#include "frame/gdi.h"

namespace kelvarion::seal {

using namespace gdi;

constinit EmblemList g_emblemList{};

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

void stampEmblem(uint32_t number, uint32_t side, int32_t left, int32_t top) {
    const frame::DrawingContext& context = frame::g_drawingContext;
    const HBITMAP bitmap = g_emblemList.at(number - 1);
    // A handle that is not a live bitmap of the layer is refused by
    // SelectObject, and then nothing is stamped.
    const HGDIOBJ previous = SelectObject(context.emblemDc, asObject(bitmap));
    if (previous == nullptr) return;

    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    GetDIBits(context.emblemDc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
    // A top-down bitmap reports a negative height; its picture rows are the
    // same, so the magnitude is what sampling needs.
    const uint32_t bw = static_cast<uint32_t>(info.bmiHeader.biWidth);
    const uint32_t bh = static_cast<uint32_t>(info.bmiHeader.biHeight < 0 ? -static_cast<int64_t>(info.bmiHeader.biHeight)
                                                                          : info.bmiHeader.biHeight);
    for (uint32_t x = 0; x < side; ++x) {
        const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * bw / side);
        const int32_t cx = static_cast<int32_t>(static_cast<uint32_t>(left) + x);
        for (uint32_t y = 0; y < side; ++y) {
            const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * bh / side);
            const COLORREF colour = GetPixel(context.emblemDc, static_cast<int>(sx), static_cast<int>(sy));
            const int32_t cy = static_cast<int32_t>(static_cast<uint32_t>(top) + y);
            SetPixelV(context.canvasDc, cx, cy, colour == 0xFFFFFF ? RGB(255, 255, 255) : RGB(0, 0, 0));
        }
    }
    SelectObject(context.emblemDc, previous);
}

}  // namespace kelvarion::seal
