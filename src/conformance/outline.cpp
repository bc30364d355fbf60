#include "conformance/outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kelvarion::conformance {

namespace {

// Ink as the fraction of a pixel covered, sampled between pixel centres.
double coverageAt(const InkView& image, double x, double y) {
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    const double x0 = std::floor(fx);
    const double y0 = std::floor(fy);
    const double tx = fx - x0;
    const double ty = fy - y0;
    const auto ix = static_cast<int32_t>(x0);
    const auto iy = static_cast<int32_t>(y0);
    const double top = image.at(ix, iy) * (1 - tx) + image.at(ix + 1, iy) * tx;
    const double bottom = image.at(ix, iy + 1) * (1 - tx) + image.at(ix + 1, iy + 1) * tx;
    return (top * (1 - ty) + bottom * ty) / 255.0;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A stretch of ink met along a ray: where the ink crosses one half inwards
// and outwards (interpolated), and its width as the ink summed along it,
// which an anti-aliased edge gives to a fraction of a pixel.
struct Run {
    double start = 0;
    double end = 0;
    double width = 0;
};



// The runs of ink along the samples, in order.
std::vector<Run> runsOf(const std::vector<double>& samples, double firstDepth, double kStep) {
    std::vector<Run> runs;
    std::size_t i = 0;
    const std::size_t n = samples.size();
    while (i < n) {
        while (i < n && samples[i] < 0.5) ++i;
        if (i >= n) break;
        // The ink's faint edge belongs to the run as well.
        std::size_t begin = i;
        while (begin > 0 && samples[begin - 1] > 0.05) --begin;
        const double before = i > 0 ? samples[i - 1] : 0;
        const double start = firstDepth + kStep * (static_cast<double>(i) - (samples[i] - 0.5) / (samples[i] - before + 1e-9));
        std::size_t j = i;
        while (j < n && samples[j] >= 0.5) ++j;
        const double last = samples[j - 1];
        const double after = j < n ? samples[j] : 0;
        const double end = firstDepth + kStep * (static_cast<double>(j - 1) + (last - 0.5) / (last - after + 1e-9));
        std::size_t finish = j;
        while (finish < n && samples[finish] > 0.05) ++finish;
        double sum = 0;
        for (std::size_t k = begin; k < finish; ++k) sum += samples[k];
        runs.push_back({start, end, sum * kStep});
        i = finish;
    }
    return runs;
}

}  // namespace

std::optional<Outline> findOutline(const InkView& image) {
    if (image.pixels == nullptr || image.width < 16 || image.height < 16 || image.dpi == 0) return std::nullopt;
    const double mm = image.pixelsPerMillimetre();

    // The box of the ink, its edges to a fraction of a pixel from how much
    // of the outermost row or column is covered.
    int32_t left = -1, right = -1, top = -1, bottom = -1;
    std::vector<uint8_t> columnMax(image.width, 0);
    std::vector<uint8_t> rowMax(image.height, 0);
    // Without branches or aliasing the loop is vectorised: the image is
    // read once at the speed of memory.
    uint8_t* __restrict columns = columnMax.data();
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* __restrict row = image.pixels + static_cast<std::size_t>(y) * image.stride;
        uint8_t most = 0;
        for (uint32_t x = 0; x < image.width; ++x) {
            columns[x] = std::max(columns[x], row[x]);
            most = std::max(most, row[x]);
        }
        rowMax[y] = most;
    }
    constexpr uint8_t kSome = 32;
    for (uint32_t x = 0; x < image.width; ++x) {
        if (columnMax[x] < kSome) continue;
        if (left < 0) left = static_cast<int32_t>(x);
        right = static_cast<int32_t>(x);
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        if (rowMax[y] < kSome) continue;
        if (top < 0) top = static_cast<int32_t>(y);
        bottom = static_cast<int32_t>(y);
    }
    if (left < 0 || top < 0) return std::nullopt;
    const double x0 = left + 1 - columnMax[left] / 255.0;
    const double x1 = right + columnMax[right] / 255.0;
    const double y0 = top + 1 - rowMax[top] / 255.0;
    const double y1 = bottom + rowMax[bottom] / 255.0;
    Outline outline;
    outline.cx = (x0 + x1) / 2;
    outline.cy = (y0 + y1) / 2;
    outline.a = (x1 - x0) / 2;
    outline.b = (y1 - y0) / 2;
    // Smaller than 5 mm across is no seal's border.
    if (outline.a < 2.5 * mm || outline.b < 2.5 * mm) return std::nullopt;

    // Rays along the ellipse's inward normals, from just outside it to a
    // third of the way in: a border is ink that starts at the ellipse on
    // (nearly) every ray and is thin beside the seal.
    constexpr int kRays = 360;
    // Samples 0.02 mm apart, a quarter of a pixel at 300 dpi.
    const double kStep = std::max(0.02 * mm, 0.2);
    const double smaller = std::min(outline.a, outline.b);
    const double reach = std::min(smaller * 0.6, smaller * 0.25 + 6 * mm);
    const double outside = 2.0;
    const std::size_t samplesPerRay = static_cast<std::size_t>((reach + outside) / kStep) + 1;
    const double startTolerance = std::max(3.0, 0.3 * mm);
    std::vector<double> samples(samplesPerRay);
    std::vector<double> widths;
    std::vector<Run> seconds;
    widths.reserve(kRays);
    int onBorder = 0;
    for (int k = 0; k < kRays; ++k) {
        const double t = 2 * std::numbers::pi * k / kRays;
        const double px = outline.cx + outline.a * std::cos(t);
        const double py = outline.cy + outline.b * std::sin(t);
        double nx = -outline.b * std::cos(t);
        double ny = -outline.a * std::sin(t);
        const double length = std::hypot(nx, ny);
        nx /= length;
        ny /= length;
        // Sampled as far as the border and 5 mm after it: enough for an
        // inner border within 3 mm of it.
        std::size_t count = 0;
        double stopAt = reach;
        for (std::size_t i = 0; i < samplesPerRay; ++i) {
            const double s = -outside + kStep * static_cast<double>(i);
            if (s > stopAt) break;
            samples[i] = coverageAt(image, px + s * nx, py + s * ny);
            count = i + 1;
            if (stopAt == reach && i > 0 && samples[i] < 0.05 && samples[i - 1] >= 0.05 && s > 0) {
                stopAt = std::min(reach, s + 5 * mm);
            }
        }
        samples.resize(count);
        const std::vector<Run> runs = runsOf(samples, -outside, kStep);
        samples.resize(samplesPerRay);
        if (runs.empty() || std::abs(runs[0].start) > startTolerance || runs[0].width < 0.5 ||
            runs[0].width > 0.25 * smaller) {
            continue;
        }
        ++onBorder;
        widths.push_back(runs[0].width);
        // A second ring begins within 3 mm of the border's inner edge.
        if (runs.size() > 1 && runs[1].start - runs[0].end < 3 * mm) {
            seconds.push_back({runs[1].start - runs[0].end, runs[1].end, runs[1].width});
        } else {
            seconds.push_back({-1, 0, 0});
        }
    }
    if (onBorder < kRays * 9 / 10) return std::nullopt;
    outline.border = median(widths);

    // An inner border is a second run at the same distance on nearly every
    // ray; the characters along the arcs leave gaps between them and never
    // run all the way round.
    std::vector<double> gaps;
    for (const Run& second : seconds) {
        if (second.start >= 0) gaps.push_back(second.start);
    }
    if (gaps.size() >= static_cast<std::size_t>(onBorder) * 85 / 100) {
        const double gap = median(gaps);
        const double tolerance = std::max(2.0, 0.15 * mm);
        std::vector<double> innerWidths;
        for (const Run& second : seconds) {
            if (second.start >= 0 && std::abs(second.start - gap) <= tolerance) innerWidths.push_back(second.width);
        }
        if (innerWidths.size() >= static_cast<std::size_t>(onBorder) * 85 / 100) {
            outline.hasInnerBorder = true;
            outline.innerWidth = median(innerWidths);
            // Between the half-ink crossings of the two borders' facing edges.
            outline.innerGap = std::max(0.0, gap);
        }
    }
    return outline;
}

}  // namespace kelvarion::conformance
