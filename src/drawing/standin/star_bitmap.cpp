// CreateStarBitmap: the five-pointed star that official round seals carry,
// as a host bitmap ready for AddImage, so that a host needs no drawing code
// of its own for the standard emblem.
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/guarded_call.h"
#include "standin/objects.h"
#include "standin/raster/span_writer.h"
#include "standin/standin_gdi.h"

using namespace kelvarion;
using namespace kelvarion::standin;

namespace {

// Sides beyond this make no sharper emblem: the seal's canvas samples it.
constexpr int32_t kMaxStarSide = 8192;

constexpr double kPi = 3.14159265358979323846;

// The star's ten corners in a square of `side` pixels, outer and inner by
// turns from the top point: its outer points on the square's inscribed
// circle, its inner corners where the lines between outer points cross.
void starCorners(double side, double vx[10], double vy[10]) {
    const double centre = side / 2.0;
    const double outer = side / 2.0;
    const double inner = outer * std::sin(kPi / 10) / std::sin(3 * kPi / 10);
    for (int k = 0; k < 10; ++k) {
        const double angle = -kPi / 2 + k * kPi / 5;
        const double radius = k % 2 == 0 ? outer : inner;
        vx[k] = centre + radius * std::cos(angle);
        vy[k] = centre + radius * std::sin(angle);
    }
}

// A black star on white, point up. A pixel is ink when its centre lies
// inside the outline (even-odd), scanned a row at a time.
HBITMAP createStarBitmap(int32_t side) {
    if (side <= 0 || side > kMaxStarSide) return nullptr;
    Bitmap* bitmap = createBitmap(side, side, false, 32, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    bitmap->hostOwned = true;
    bitmap->star = true;

    double vx[10], vy[10];
    starCorners(side, vx, vy);
    const SpanWriter paper(*bitmap, RGB(255, 255, 255));
    const SpanWriter ink(*bitmap, RGB(0, 0, 0));
    for (int32_t y = 0; y < side; ++y) {
        paper.fillRow(y, 0, side);
        const double yc = y + 0.5;
        double crossings[10];
        int n = 0;
        for (int k = 0; k < 10; ++k) {
            const int j = (k + 1) % 10;
            if ((vy[k] <= yc && yc < vy[j]) || (vy[j] <= yc && yc < vy[k])) {
                crossings[n++] = vx[k] + (yc - vy[k]) * (vx[j] - vx[k]) / (vy[j] - vy[k]);
            }
        }
        for (int i = 1; i < n; ++i) {  // at most ten: insertion sort
            for (int j = i; j > 0 && crossings[j - 1] > crossings[j]; --j) std::swap(crossings[j - 1], crossings[j]);
        }
        for (int i = 0; i + 1 < n; i += 2) {
            const auto first = static_cast<int32_t>(std::ceil(crossings[i] - 0.5));
            const auto last = static_cast<int32_t>(std::ceil(crossings[i + 1] - 0.5));  // exclusive
            ink.fillRow(y, first, last);
        }
    }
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
