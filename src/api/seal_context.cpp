/*
 * Sets up and empties a seal context and keeps the bitmaps it owns: those made for emblems, listed
 * in ownBitmaps, and one star, held apart. A bitmap handle can be given out again after deletion,
 * so wherever an owned bitmap is deleted after it may have been stamped, the stamp kept for it is
 * dropped too. The context has no destructor, so freeSealContext must be called.
 */
#include "api/seal_context.h"

#include <algorithm>
#include <cstring>

#include "base/star_shape.h"

namespace kelvarion::api {

using namespace gdi;

// Overwrites the context without freeing anything, so it must hold nothing yet. The stampCache
// pointer is set from outside and is carried over the reset.
bool createSealContext(SealContext& context) {
    seal::EmblemStamp* const cache = context.stampCache;
    context = SealContext{};
    context.stampCache = cache;
    return ink::createDrawingContext(context.context);
}

void freeSealContext(SealContext& context) {
    // The DCs go before the bitmaps, since GDI does not delete a bitmap that is still selected
    // into a DC.
    ink::freeDrawingContext(context.context);
    for (std::size_t i = 0; i < context.ownBitmaps.size(); ++i) {
        gdi::DeleteObject(asObject(context.ownBitmaps.at(i)));
    }
    context.ownBitmaps.release();
    context.emblems.release();
    if (context.star != nullptr) gdi::DeleteObject(asObject(context.star));
    if (context.stampCache != nullptr) *context.stampCache = seal::EmblemStamp{};
    seal::EmblemStamp* const cache = context.stampCache;
    context = SealContext{};
    context.stampCache = cache;
}

HBITMAP makeOwnBitmap(SealContext& context, int32_t width, int32_t height, uint8_t** bits) {
    // The negative height makes the rows run from the top down.
    const DibDescription info = dibDescription(width, -height, 32);
    void* pixels = nullptr;
    const HBITMAP bitmap = gdi::CreateDIBSection(context.context.emblemDc, asBitmapInfo(info), DIB_RGB_COLORS,
                                                 &pixels, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    // A bitmap that cannot be listed would never be freed, so it is deleted at once.
    if (!context.ownBitmaps.append(bitmap)) {
        gdi::DeleteObject(asObject(bitmap));
        return nullptr;
    }
    *bits = static_cast<uint8_t*>(pixels);
    return bitmap;
}

bool removeEmblem(SealContext& context, uint32_t number) {
    if (number == 0 || number > context.emblems.size()) return false;
    const HBITMAP bitmap = context.emblems.at(number - 1);
    if (bitmap == nullptr) return false;
    // The entry is emptied, not taken out: after removing 2 of 3, emblem 3 is still found at index
    // 2.
    context.emblems.set(number - 1, nullptr);
    ++context.removedEmblems;
    // A later bitmap may get the same handle: the stamp kept for this one
    // must not be taken for it.
    if (context.stampCache != nullptr && context.stampCache->bitmap == bitmap) *context.stampCache = seal::EmblemStamp{};
    seal::EmblemList& own = context.ownBitmaps;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (own.at(i) != bitmap) continue;
        gdi::DeleteObject(asObject(bitmap));
        // Order has no meaning in ownBitmaps, so the last entry fills the gap. A host's bitmap is
        // not in this list and is left alone.
        own.set(i, own.at(own.size() - 1));
        own.removeLast();
        break;
    }
    return true;
}

int32_t starSide(int32_t emblemCanvasPixels) {
    constexpr int32_t kMinStarSide = 16;
    constexpr int32_t kMaxStarSide = 2048;
    return std::clamp(emblemCanvasPixels, kMinStarSide, kMaxStarSide);
}

// The new star is complete before the old one is deleted, so a failure leaves the context with its
// old star. The caller must not delete the result.
HBITMAP contextStar(SealContext& context, int32_t side) {
    if (context.star != nullptr && context.starSide == side) return context.star;
    const DibDescription info = dibDescription(side, -side, 32);
    void* pixels = nullptr;
    const HBITMAP star =
        gdi::CreateDIBSection(context.context.emblemDc, asBitmapInfo(info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (star == nullptr) return nullptr;
    auto* bits = static_cast<uint8_t*>(pixels);
    // White paper (B G R 0 = FF FF FF 00), black ink.
    const std::size_t stride = 4 * static_cast<std::size_t>(side);
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
        for (int32_t x = 0; x < side; ++x) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0xFF;
            row[4 * x + 3] = 0;
        }
    }
    forEachStarRun(side, [&](int32_t y, int32_t first, int32_t last) {
        uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
        // A run covers first up to but not including last, and is clipped to the bitmap: -2 to 3
        // blackens pixels 0, 1 and 2.
        for (int32_t x = first < 0 ? 0 : first; x < last && x < side; ++x) {
            std::memset(row + 4 * x, 0, 4);
        }
    });
    gdi::flush();
    if (context.star != nullptr) {
        // A stamp kept of the old star must not be taken for one of a new
        // bitmap that the drawing layer gives the same handle.
        if (context.stampCache != nullptr && context.stampCache->bitmap == context.star) {
            *context.stampCache = seal::EmblemStamp{};
        }
        gdi::DeleteObject(asObject(context.star));
    }
    context.star = star;
    context.starSide = side;
    return star;
}

}  // namespace kelvarion::api
