#include "seal/emblem.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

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

namespace {

// The emblem's pixels, read once, top row first, as B G R words; empty
// when the handle is not a bitmap that can be read.
struct EmblemPixels {
    std::unique_ptr<uint32_t[]> words;
    uint32_t width = 0;
    uint32_t height = 0;
};

EmblemPixels readEmblem(HDC emblemDc, HBITMAP bitmap) {
    EmblemPixels pixels;
    DibDescription info = dibDescription(0, 0, 0);
    if (gdi::GetDIBits(emblemDc, bitmap, 0, 0, nullptr, asBitmapInfo(info), DIB_RGB_COLORS) == 0) {
        return pixels;
    }
    // A top-down bitmap reports a negative height; its picture rows are the
    // same, so the magnitude is what sampling needs.
    const int64_t width = info.bmiHeader.biWidth;
    const int64_t height = info.bmiHeader.biHeight < 0 ? -static_cast<int64_t>(info.bmiHeader.biHeight)
                                                       : info.bmiHeader.biHeight;
    if (width <= 0 || height <= 0) return pixels;
    // Every word is written by the read; nothing needs clearing first.
    auto words = std::make_unique_for_overwrite<uint32_t[]>(static_cast<std::size_t>(width) *
                                                            static_cast<std::size_t>(height));
    DibDescription request = dibDescription(static_cast<int32_t>(width), -static_cast<int32_t>(height), 32);
    const int read = gdi::GetDIBits(emblemDc, bitmap, 0, static_cast<UINT>(height), words.get(),
                                    asBitmapInfo(request), DIB_RGB_COLORS);
    if (read != height) return pixels;
    pixels.words = std::move(words);
    pixels.width = static_cast<uint32_t>(width);
    pixels.height = static_cast<uint32_t>(height);
    return pixels;
}

}  // namespace

void stampEmblem(HDC canvasDc, uint8_t* canvasBits, HDC emblemDc, HBITMAP bitmap, uint32_t side,
                 int32_t left, int32_t top) {
    const BITMAPINFOHEADER canvas = ink::selectedBitmapHeader(canvasDc);
    // Only the 1-bit bottom-up canvas of a canvas pair, {black, white}, is
    // written directly; nothing else is ever stamped on.
    if (canvasBits == nullptr || canvas.biBitCount != 1 || canvas.biWidth <= 0 || canvas.biHeight <= 0) {
        return;
    }
    const auto columns = visibleRun(left, side, canvas.biWidth);
    const auto rows = visibleRun(top, side, canvas.biHeight);

    // The emblem is read once, as a whole, without being selected anywhere:
    // a bitmap registered in several contexts may be stamped by several
    // threads at once. A handle that is not a live bitmap stamps nothing.
    const EmblemPixels emblem = readEmblem(emblemDc, bitmap);
    if (!emblem.words || columns.empty() || rows.empty()) return;

    // Per visible column, the bitmap column it samples and its bit; the
    // columns come in canvas order, so those of one canvas byte are
    // neighbours and each byte is written once per row.
    struct Column {
        uint32_t source;
        uint8_t mask;
    };
    struct CanvasByte {
        uint32_t byte;
        uint8_t mask;  // the bits of the square in it
        uint32_t first, last;  // its columns in `sampled`, last exclusive
    };
    std::vector<Column> sampled;
    std::vector<CanvasByte> bytes;
    sampled.reserve(columns.size());
    for (const auto& [cx, x] : columns) {
        const auto mask = static_cast<uint8_t>(0x80u >> (cx & 7));
        const auto byte = static_cast<uint32_t>(cx) >> 3;
        if (bytes.empty() || bytes.back().byte != byte) {
            bytes.push_back({byte, 0, static_cast<uint32_t>(sampled.size()), 0});
        }
        bytes.back().mask = static_cast<uint8_t>(bytes.back().mask | mask);
        sampled.push_back({static_cast<uint32_t>(static_cast<uint64_t>(x) * emblem.width / side), mask});
        bytes.back().last = static_cast<uint32_t>(sampled.size());
    }

    // Everything drawn so far must be in the bits before they are written.
    gdi::flush();
    const std::size_t stride = ((static_cast<std::size_t>(canvas.biWidth) + 31) / 32) * 4;
    // Nearest-neighbour sampling towards the top left; pure white is paper
    // (bit 1), every other colour ink (bit 0), as SetPixelV writes them.
    for (const auto& [cy, y] : rows) {
        const auto sy = static_cast<std::size_t>(static_cast<uint64_t>(y) * emblem.height / side);
        const uint32_t* source = emblem.words.get() + sy * emblem.width;
        uint8_t* row = canvasBits + static_cast<std::size_t>(canvas.biHeight - 1 - cy) * stride;
        for (const CanvasByte& b : bytes) {
            unsigned paper = 0;
            for (uint32_t i = b.first; i < b.last; ++i) {
                const Column& c = sampled[i];
                paper |= (source[c.source] & 0xFFFFFFu) == 0xFFFFFFu ? c.mask : 0u;
            }
            row[b.byte] = static_cast<uint8_t>((row[b.byte] & ~b.mask) | paper);
        }
    }
}

}  // namespace kelvarion::seal
