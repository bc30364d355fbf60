#include "document/pdf/visible_ink.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Poppler's complaints about the documents it reads go to standard error
// unless told otherwise; a library keeps quiet (what matters comes back as
// the check's verdict).
void quiet(const std::string&, void*) {}

// The mark's solid ink: a level this high everywhere within `reach` (in the
// ink image's pixels) of the point, so that a rendering's anti-aliased
// edges are never taken for it.
constexpr uint8_t kSolid = 224;

bool solidAt(const InkMark& ink, double x, double y, double reach) {
    for (const double dx : {-reach, 0.0, reach}) {
        for (const double dy : {-reach, 0.0, reach}) {
            const long px = std::lround(std::floor(x + dx)), py = std::lround(std::floor(y + dy));
            if (px < 0 || py < 0 || px >= ink.width || py >= ink.height) return false;
            if (ink.ink(static_cast<int32_t>(px), static_cast<int32_t>(py)) < kSolid) return false;
        }
    }
    return true;
}

}  // namespace

void checkVisibleInk(std::string_view document, const std::vector<InkProbe>& probes, const InkMark& ink, double opacity,
                     bool across, const std::string& name, const std::string& markName) {
    if (probes.empty() || ink.width <= 0 || ink.height <= 0) return;
    // The mark's colour over white paper where its ink is solid.
    const double colour[3] = {static_cast<double>(ink.colour & 0xFF), static_cast<double>((ink.colour >> 8) & 0xFF),
                              static_cast<double>((ink.colour >> 16) & 0xFF)};
    double expected[3];
    double lightest = 0;
    int brightest = 0;
    for (int k = 0; k < 3; ++k) {
        expected[k] = 255 * (1 - opacity) + colour[k] * opacity;
        lightest = std::max(lightest, 255 - expected[k]);
        if (expected[k] > expected[brightest]) brightest = k;
    }
    constexpr double kKept = 0.4;
    // (A mark that differs from paper by less than this is not checked.)
    constexpr double kTolerance = 64;
    if (lightest < 1.5 * kTolerance) return;
    // (poppler reads at most INT_MAX bytes.)
    if (document.size() > static_cast<std::size_t>(INT_MAX)) return;

    static std::once_flag quieted;
    std::call_once(quieted, [] { poppler::set_debug_error_function(&quiet, nullptr); });
    const std::unique_ptr<poppler::document> pdf(
        poppler::document::load_from_raw_data(document.data(), static_cast<int>(document.size())));
    auto fail = [&](int32_t position, const std::string& why) {
        badStampArgument(across ? "y" : "x", "the " + markName + " does not show on page " + std::to_string(position) +
                                                 " of " + name + " as readers render it (" + why + ")");
    };
    if (!pdf || pdf->is_locked()) fail(probes.front().position, "poppler cannot open the stamped document");
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);

    for (const InkProbe& probe : probes) {
        if (probe.position < 1 || probe.position > pdf->pages()) fail(probe.position, "poppler finds no such page");
        const std::unique_ptr<poppler::page> page(pdf->create_page(probe.position - 1));
        if (!page) fail(probe.position, "poppler cannot read the page");
        // kInkProbePixels across the mark, whatever its size.
        const double span = std::max(probe.width, probe.height);
        // (At most 600 dpi for a small mark.)
        const double resolution = std::min(kInkProbePixels * 72 / std::max(span, 1e-9), 600.0);
        const double scale = resolution / 72;  // pixels per user unit
        const double angle = probe.rotation * kPi / 180, cosine = std::cos(angle), sine = std::sin(angle);
        const double halfW = (std::fabs(probe.width * cosine) + std::fabs(probe.height * sine)) / 2;
        const double halfH = (std::fabs(probe.width * sine) + std::fabs(probe.height * cosine)) / 2;
        const double left = std::floor((probe.centre.x - halfW) * scale), top = std::floor((probe.centre.y - halfH) * scale);
        // A mark far out on a page larger than a rendering can address is
        // not rendered (the page's numbers are checked to be PDF's).
        constexpr double kFarthest = 1e9;
        if (!(std::fabs(left) < kFarthest && std::fabs(top) < kFarthest)) continue;
        const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
        const int w = static_cast<int>(std::ceil(2 * halfW * scale)) + 1, h = static_cast<int>(std::ceil(2 * halfH * scale)) + 1;
        const poppler::image image = renderer.render_page(page.get(), resolution, resolution, x0, y0, w, h);
        if (!image.is_valid() || image.format() != poppler::image::format_argb32) {
            fail(probe.position, "poppler cannot render the page");
        }
        // Ink image pixels per user unit, and how far an anti-aliased edge
        // of the rendering reaches into it.
        const double inkScale = ink.width / probe.width;
        const double reach = std::max(1.0, inkScale / scale);
        const double pageWidth = probe.pageWidth;
        int solid = 0, shown = 0;
        for (int py = 0; py < image.height(); ++py) {
            const char* row = image.const_data() + static_cast<std::ptrdiff_t>(py) * image.bytes_per_row();
            for (int px = 0; px < image.width(); ++px) {
                // The pixel's middle in seen user units, then in the mark's
                // box (u right, v up from its bottom left), turned back.
                const double sx = (x0 + px + 0.5) / scale, sy = (y0 + py + 0.5) / scale;
                if (probe.slice > 0 && (sx < pageWidth - probe.slice || sx > pageWidth)) continue;
                const double dx = sx - probe.centre.x, dy = probe.centre.y - sy;
                const double du = dx * cosine + dy * sine, dv = -dx * sine + dy * cosine;
                const double ix = (du + probe.width / 2) * inkScale, iy = (probe.height / 2 - dv) * inkScale;
                if (!solidAt(ink, ix, iy, reach)) continue;
                ++solid;
                uint32_t word;
                std::memcpy(&word, row + 4 * px, 4);
                const double got[3] = {static_cast<double>((word >> 16) & 0xFF), static_cast<double>((word >> 8) & 0xFF),
                                       static_cast<double>(word & 0xFF)};
                // Multiplied ink only darkens: where it shows, the pixel is
                // at least as dark as the ink on paper (else something
                // lighter lies over it), and its brightest channel keeps
                // some of its light (else it is lost in black).
                bool inked = got[brightest] >= kKept * expected[brightest];
                for (int k = 0; k < 3; ++k) inked = inked && got[k] <= expected[k] + kTolerance;
                shown += inked ? 1 : 0;
            }
        }
        if (solid > 0 && 2 * shown < solid) {
            fail(probe.position, std::to_string(100 * (solid - shown) / solid) +
                                     "% of its solid ink is covered or lost in what lies under it: an annotation "
                                     "over it, or a dark picture its ink cannot darken");
        }
    }
}

}  // namespace kelvarion::document
