#include "document/raster/image_stamp.h"

#include <algorithm>
#include <cmath>

#include "document/raster/pixel_format.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kMaxMarkDpi = 2400;
// No scan or photograph is coarser: a file that says so records something
// else (a default of 1, a screen's 72 read as centimetres).
constexpr double kLeastDpi = 50;

// How stored pixels are seen under an EXIF orientation: seen = A stored + b,
// in continuous coordinates (a pixel's centre at x + 0.5), A a turn or a
// mirror by quarters.
struct Orientation {
    int xx, xy, yx, yy;
    double bx, by;
    bool swapsAxes() const { return xx == 0; }
};

Orientation orientationOf(int orientation, double w, double h) {
    switch (orientation) {
        case 2: return {-1, 0, 0, 1, w, 0};    // mirrored left to right
        case 3: return {-1, 0, 0, -1, w, h};   // turned half round
        case 4: return {1, 0, 0, -1, 0, h};    // mirrored top to bottom
        case 5: return {0, 1, 1, 0, 0, 0};     // transposed
        case 6: return {0, -1, 1, 0, h, 0};    // to be turned a quarter clockwise
        case 7: return {0, -1, -1, 0, h, w};   // transversed
        case 8: return {0, 1, -1, 0, 0, w};    // to be turned a quarter counter-clockwise
        default: return {1, 0, 0, 1, 0, 0};
    }
}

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

// Where the ink goes: its centre on the picture as seen, ink pixels to a
// seen pixel along each axis, the turn and the opacity.
struct InkPlacement {
    Orientation orientation;
    double cx, cy;
    double inkPerX, inkPerY;
    double degrees;
    double opacity;
};

template <typename Sample>
void blendBox(Raster& raster, const InkMark& ink, const InkPlacement& at, const PixelBox& box) {
    constexpr double top = Sample(~Sample{0});
    const double angle = at.degrees * kPi / 180;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const double colour[3] = {(ink.colour & 0xFF) / 255.0, ((ink.colour >> 8) & 0xFF) / 255.0,
                              ((ink.colour >> 16) & 0xFF) / 255.0};
    const Orientation& o = at.orientation;
    for (int32_t y = box.top; y < box.bottom; ++y) {
        auto* row = reinterpret_cast<Sample*>(raster.row(y));
        for (int32_t x = box.left; x < box.right; ++x) {
            // The stored pixel as seen, then turned back (counter-clockwise
            // as seen, y down) into the ink image.
            const double sx = o.xx * (x + 0.5) + o.xy * (y + 0.5) + o.bx;
            const double sy = o.yx * (x + 0.5) + o.yy * (y + 0.5) + o.by;
            const double dx = (sx - at.cx) * at.inkPerX, dy = (sy - at.cy) * at.inkPerY;
            const double u = dx * cosA - dy * sinA + ink.width / 2.0;
            const double v = dx * sinA + dy * cosA + ink.height / 2.0;
            const double a = at.opacity * inkAt(ink, u, v) / 255.0;
            if (a <= 0) continue;
            Sample* p = row + static_cast<std::size_t>(x) * 4;
            // Multiply over the backdrop, composited with the backdrop's alpha.
            const double ab = p[3] / top;
            const double ao = a + ab * (1 - a);
            for (int c = 0; c < 3; ++c) {
                const double b = p[c] / top;
                const double co = a * (1 - ab) * colour[c] + a * ab * b * colour[c] + (1 - a) * ab * b;
                p[c] = static_cast<Sample>(std::lround(std::clamp(co / ao, 0.0, 1.0) * top));
            }
            p[3] = static_cast<Sample>(std::lround(ao * top));
        }
    }
}

std::string densityText(double x, double y) {
    return x == y ? messageNumber(x) : messageNumber(x) + " x " + messageNumber(y);
}

}  // namespace

PixelBox stampRaster(StampJob& job, const std::string& what, Raster& raster, double dpiX, double dpiY,
                     int orientation) {
    if (job.dpi > 0) {
        dpiX = dpiY = job.dpi;
    } else if (!(dpiX > 0 && dpiY > 0)) {
        badStampArgument("dpi", what + " records no resolution: give the image's dots per inch");
    } else if (std::min(dpiX, dpiY) < kLeastDpi) {
        badStampArgument("dpi", what + " records " + densityText(dpiX, dpiY) +
                                    " dpi, coarser than any scan or photograph (under 50 dpi): give the image's "
                                    "true resolution");
    }
    const Orientation o = orientationOf(orientation, raster.width, raster.height);
    // The picture as seen: its size and its density along each axis.
    const double seenW = o.swapsAxes() ? raster.height : raster.width;
    const double seenH = o.swapsAxes() ? raster.width : raster.height;
    const double seenDpiX = o.swapsAxes() ? dpiY : dpiX, seenDpiY = o.swapsAxes() ? dpiX : dpiY;
    const double widthMm = seenW / seenDpiX * 25.4, heightMm = seenH / seenDpiY * 25.4;
    const SeenPoint centreMm = markCentre(job.placement, widthMm, heightMm, 1, 0);
    const bool offAcross = centreMm.x < 0 || centreMm.x > widthMm;
    if (offAcross || centreMm.y < 0 || centreMm.y > heightMm) {
        badStampArgument(offAcross ? "x" : "y", "the " + job.markName + "'s centre falls off the image (" +
                                                    messageNumber(widthMm) + " x " + messageNumber(heightMm) +
                                                    " mm at " + densityText(dpiX, dpiY) + " dpi)");
    }
    // The mark drawn at the finer of the two densities, so that it keeps
    // its size and detail.
    const double finer = std::max(seenDpiX, seenDpiY);
    const auto inkDpi = static_cast<uint32_t>(std::clamp(std::lround(finer), 1L, static_cast<long>(kMaxMarkDpi)));
    InkMark ink;
    if (!job.mark.ink(job.mark.self, inkDpi, ink, job.outcome)) throw StampError(job.outcome.status, job.outcome.message);
    InkPlacement at{o, centreMm.x / 25.4 * seenDpiX, centreMm.y / 25.4 * seenDpiY, ink.dpi / seenDpiX,
                    ink.dpi / seenDpiY, job.placement.rotation, job.placement.opacity};
    // The turned ink image's box as seen, then as stored.
    const double halfW = turnedWidth(ink.width, ink.height, at.degrees) / 2 / at.inkPerX + 2;
    const double halfH = turnedHeight(ink.width, ink.height, at.degrees) / 2 / at.inkPerY + 2;
    double left = raster.width, right = 0, top = raster.height, bottom = 0;
    for (const double sx : {at.cx - halfW, at.cx + halfW}) {
        for (const double sy : {at.cy - halfH, at.cy + halfH}) {
            // A is orthogonal: stored = A^T (seen - b).
            const double x = o.xx * (sx - o.bx) + o.yx * (sy - o.by);
            const double y = o.xy * (sx - o.bx) + o.yy * (sy - o.by);
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    PixelBox box;
    box.left = static_cast<int32_t>(std::max(0.0, std::floor(left)));
    box.right = static_cast<int32_t>(std::min<double>(raster.width, std::ceil(right)));
    box.top = static_cast<int32_t>(std::max(0.0, std::floor(top)));
    box.bottom = static_cast<int32_t>(std::min<double>(raster.height, std::ceil(bottom)));
    if (box.empty()) return box;
    if (raster.bits == 16) {
        blendBox<uint16_t>(raster, ink, at, box);
    } else {
        blendBox<uint8_t>(raster, ink, at, box);
    }
    return box;
}

void stampImage(StampJob& job, RasterKind kind, const InputDocument& input) {
    RasterImage image = kind == RasterKind::Png    ? readPng(input, job.outcome)
                        : kind == RasterKind::Jpeg ? readJpeg(input, job.outcome)
                                                   : readBmp(input);
    const PixelBox changed = stampRaster(job, input.name(), image.raster, image.dpiX, image.dpiY, image.orientation);
    RasterOutput output = chooseFormat(image, changed, kind);
    if (!(output.format == image.format)) {
        job.outcome.notice(KELVARION_NOTICE_IMAGE_FORMAT, input.name() + " is written as " + output.format.name() +
                                                              ": its " + image.format.name() +
                                                              " cannot hold the " + job.markName + "'s colours");
    }
    output.newDensity = job.dpi > 0;
    output.dpi = job.dpi;
    output.quality = job.quality;
    OutputDocument out(job);
    if (kind == RasterKind::Png) {
        writePng(image, output, out);
    } else if (kind == RasterKind::Jpeg) {
        writeJpeg(image, output, out);
    } else {
        writeBmp(image, output, out);
    }
    out.commit();
}

}  // namespace kelvarion::document
