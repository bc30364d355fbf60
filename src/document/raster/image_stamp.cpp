#include "document/raster/image_stamp.h"

#include <algorithm>
#include <cmath>

#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kMaxMarkDpi = 2400;

// The ink at a point of the ink image (pixel centres at x + 0.5),
// bilinear, 0 outside it.
double inkAt(const InkMark& ink, double x, double y) {
    const double fx = x - 0.5, fy = y - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](double px, double py) -> double {
        if (px < 0 || py < 0 || px >= ink.width || py >= ink.height) return 0;
        return ink.ink(static_cast<int32_t>(px), static_cast<int32_t>(py));
    };
    return (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
           (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
}

}  // namespace

void blendInk(Raster& raster, const InkMark& ink, double inkPerPixel, double cx, double cy, double degrees,
              double opacity) {
    const double angle = degrees * kPi / 180;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const double colour[3] = {(ink.colour & 0xFF) / 255.0, ((ink.colour >> 8) & 0xFF) / 255.0,
                              ((ink.colour >> 16) & 0xFF) / 255.0};
    // The turned ink image's box on the raster.
    const double w = ink.width / inkPerPixel, h = ink.height / inkPerPixel;
    const double bw = turnedWidth(w, h, degrees) / 2 + 2, bh = turnedHeight(w, h, degrees) / 2 + 2;
    const auto left = static_cast<int32_t>(std::max(0.0, std::floor(cx - bw)));
    const auto right = static_cast<int32_t>(std::min<double>(raster.width, std::ceil(cx + bw)));
    const auto top = static_cast<int32_t>(std::max(0.0, std::floor(cy - bh)));
    const auto bottom = static_cast<int32_t>(std::min<double>(raster.height, std::ceil(cy + bh)));
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            // Turned back (counter-clockwise as seen, y down) into the ink image.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double u = (dx * cosA - dy * sinA) * inkPerPixel + ink.width / 2.0;
            const double v = (dx * sinA + dy * cosA) * inkPerPixel + ink.height / 2.0;
            const double a = opacity * inkAt(ink, u, v) / 255.0;
            if (a <= 0) continue;
            uint8_t* p = raster.row(y) + static_cast<std::size_t>(x) * 4;
            // Multiply over the backdrop, composited with the backdrop's alpha.
            const double ab = p[3] / 255.0;
            const double ao = a + ab * (1 - a);
            for (int c = 0; c < 3; ++c) {
                const double b = p[c] / 255.0;
                const double co = a * (1 - ab) * colour[c] + a * ab * b * colour[c] + (1 - a) * ab * b;
                p[c] = static_cast<uint8_t>(std::lround(std::clamp(co / ao, 0.0, 1.0) * 255));
            }
            p[3] = static_cast<uint8_t>(std::lround(ao * 255));
        }
    }
}

void stampImage(StampJob& job, RasterKind kind, const InputDocument& input) {
    Raster raster = readRaster(kind, input, job.outcome);
    const double dpi = job.dpi > 0 ? job.dpi : raster.dpi;
    if (!(dpi > 0)) {
        badStampArgument("dpi", input.name() + " records no resolution: give the image's dots per inch");
    }
    const double pixelsPerMm = dpi / 25.4;
    const SeenPoint centre = markCentre(job.placement, raster.width, raster.height, pixelsPerMm, 0);
    const bool offAcross = centre.x < 0 || centre.x > raster.width;
    if (offAcross || centre.y < 0 || centre.y > raster.height) {
        badStampArgument(offAcross ? "x" : "y", "the " + job.markName + "'s centre falls off the image (" +
                                                    messageNumber(raster.width / pixelsPerMm) + " x " +
                                                    messageNumber(raster.height / pixelsPerMm) + " mm at " +
                                                    messageNumber(dpi) + " dpi)");
    }
    // The mark drawn at the image's resolution, so that it keeps its size.
    const auto inkDpi = static_cast<uint32_t>(std::clamp(std::lround(dpi), 1L, static_cast<long>(kMaxMarkDpi)));
    InkMark ink;
    if (!job.mark.ink(job.mark.self, inkDpi, ink, job.outcome)) throw StampError(job.outcome.status, job.outcome.message);
    blendInk(raster, ink, ink.dpi / dpi, centre.x, centre.y, job.placement.rotation, job.placement.opacity);

    OutputDocument out(job);
    writeRaster(kind, raster, static_cast<uint32_t>(std::lround(dpi)), job, out);
    out.commit();
}

}  // namespace kelvarion::document
