// CreateStarBitmap: the five-pointed star that official round seals carry,
// as a host bitmap ready for AddImage, so that a host needs no drawing code
// of its own for the standard emblem.
#include <cstdint>

#include "base/guarded_call.h"
#include "base/star_shape.h"
#include "standin/objects.h"
#include "standin/raster/span_writer.h"
#include "standin/standin_gdi.h"

using namespace kelvarion;
using namespace kelvarion::standin;

namespace {

// Sides beyond this make no sharper emblem: the seal's canvas samples it.
constexpr int32_t kMaxStarSide = 8192;

// A black star on white (base/star_shape.h); the stand-in remembers it is
// the star, so that a vector DC can take its outline instead of its pixels.
HBITMAP createStarBitmap(int32_t side) {
    if (side <= 0 || side > kMaxStarSide) return nullptr;
    Bitmap* bitmap = createBitmap(side, side, false, 32, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    bitmap->hostOwned = true;
    bitmap->star = true;

    const SpanWriter paper(*bitmap, RGB(255, 255, 255));
    const SpanWriter ink(*bitmap, RGB(0, 0, 0));
    for (int32_t y = 0; y < side; ++y) paper.fillRow(y, 0, side);
    forEachStarRun(side, [&](int32_t y, int32_t first, int32_t last) { ink.fillRow(y, first, last); });
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(bitmap));
}

}  // namespace

namespace kelvarion::standin {

bool EmblemOutline(HBITMAP handle, int side, Path& outline, bool& evenOdd) {
    const Bitmap* bitmap = findBitmap(handle);
    if (bitmap == nullptr || !bitmap->star || side <= 0) return false;
    double vx[10], vy[10];
    starCorners(side, vx, vy);
    outline.clear();
    outline.moveTo({vx[0], vy[0]});
    for (int k = 1; k < 10; ++k) outline.lineTo({vx[k], vy[k]});
    outline.close();
    evenOdd = true;
    return true;
}

}  // namespace kelvarion::standin

extern "C" KELVARION_API HBITMAP KELVARION_CALL CreateStarBitmap(int32_t side) noexcept {
    return guardedCall<HBITMAP>(nullptr, [&] { return createStarBitmap(side); });
}
