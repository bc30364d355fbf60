/*
 * Reduces an 8-bit image to the fixed-size square preview in two separable steps, with every size
 * decision taken beforehand. buildSpanTables turns the image's size into one span per preview
 * column and row, and computePreview then works only from those spans. For each preview row,
 * rowAverages reduces the source rows it covers to column means, which are weighted, summed and
 * divided by the row span's length. Parts of a span beyond the image count in that length but add
 * no ink, so margins come out as 0 and partly covered edges paler.
 */
#include "store/preview.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kelvarion::store {

namespace {

constexpr int64_t kSide = static_cast<int64_t>(kPreviewSide);

// Weights at or below this are rounding noise of an edge that falls exactly
// on a pixel boundary: such an edge pixel is left out.
constexpr double kNegligibleWeight = 1e-6;

// Needs size <= kPreviewSide, or the offset turns negative and the picture is cropped. For size 61
// the offset is 3 / 2 = 1, so entry 0 covers index -1, which is outside, and entry 1 covers index
// 0.
SpanTable unscaledSpans(uint32_t size) {
    const int64_t offset = (kSide - static_cast<int64_t>(size)) / 2;
    SpanTable table;
    for (int64_t i = 0; i < kSide; ++i) {
        const int64_t first = i - offset;
        table[static_cast<std::size_t>(i)] = PreviewSpan{first, 1.0, first + 1, 0.0};
    }
    return table;
}

// Maps preview pixel i back to the source interval it covers; offset is the margin in preview
// pixels. With scale 0.64 and offset 0, pixel 1 covers 1.5625 to 3.125: index 1 weighs 0.4375,
// index 2 counts whole and index 3 weighs 0.125. The scale must be below 1, so that first and last
// differ; otherwise one pixel would be counted under both weights.
SpanTable scaledSpans(double scale, double offset) {
    SpanTable table;
    for (int64_t i = 0; i < kSide; ++i) {
        const double start = (static_cast<double>(i) - offset) / scale;
        const double end = (static_cast<double>(i + 1) - offset) / scale;
        const double startFloor = std::floor(start);
        const double endFloor = std::floor(end);
        table[static_cast<std::size_t>(i)] =
            PreviewSpan{static_cast<int64_t>(startFloor), startFloor + 1.0 - start,
                        static_cast<int64_t>(endFloor), end - endFloor};
    }
    return table;
}

// The sum of all weights in the span, in the example above (3.125 - 2) + 0.4375 = 1.5625.
double spanLength(const PreviewSpan& span) {
    return ((static_cast<double>(span.last) + span.lastWeight) -
            static_cast<double>(span.first + 1)) +
           span.firstWeight;
}

// Reads the image, with every pixel outside it as no ink.
class SourceImage {
public:
    // Borrows the pixels, which must outlive this object. The stride is rounded up to a multiple
    // of 4 (width 65 gives 68), in 64 bits so that a huge width cannot wrap.
    SourceImage(const uint8_t* pixels, uint32_t width, uint32_t height)
        : pixels_(pixels),
          width_(width),
          height_(height),
          stride_((static_cast<uint64_t>(width) + 3) & ~uint64_t{3}) {}

    bool hasRow(int64_t y) const { return y >= 0 && y < static_cast<int64_t>(height_); }

    // Does no range check: y must have passed hasRow.
    const uint8_t* row(int64_t y) const {
        return pixels_ + static_cast<uint64_t>(y) * stride_;
    }

    double at(const uint8_t* row, int64_t x) const {
        return x >= 0 && x < static_cast<int64_t>(width_) ? row[x] : 0.0;
    }

    // The in-image part of the indices first..last.
    int64_t clampLow(int64_t x) const { return std::max<int64_t>(x, 0); }
    int64_t clampHigh(int64_t x) const {
        return std::min<int64_t>(x, static_cast<int64_t>(width_) - 1);
    }

private:
    const uint8_t* pixels_;
    uint32_t width_;
    uint32_t height_;
    uint64_t stride_;
};

using Row = std::array<double, kPreviewSide>;

// The weighted mean of each column span over one source row, summed left
// to right. Pixels outside the image add nothing; leaving them out of the
// sums changes no bit of the result.
void rowAverages(const SourceImage& image, int64_t y, const SpanTable& columns,
                 const Row& columnLengths, Row& averages) {
    if (!image.hasRow(y)) {
        averages.fill(0.0);
        return;
    }
    const uint8_t* row = image.row(y);
    for (std::size_t c = 0; c < kPreviewSide; ++c) {
        const PreviewSpan& span = columns[c];
        double sum = image.at(row, span.first) * span.firstWeight;
        // For a span wholly outside the image the clamped bounds cross, so the loop does not run.
        const int64_t last = image.clampHigh(span.last - 1);
        for (int64_t x = image.clampLow(span.first + 1); x <= last; ++x) sum += row[x];
        if (span.lastWeight > kNegligibleWeight) sum += image.at(row, span.last) * span.lastWeight;
        averages[c] = sum / columnLengths[c];
    }
}

// Drops the fraction (99.9 becomes 99), and caps first so that the narrowing cannot wrap.
uint8_t inkLevel(double value) {
    if (value > 255.0) return 255;
    return static_cast<uint8_t>(static_cast<int>(value));
}

}  // namespace

SpanTables buildSpanTables(uint32_t width, uint32_t height) {
    if (width <= kPreviewSide && height <= kPreviewSide) {
        return SpanTables{unscaledSpans(width), unscaledSpans(height)};
    }
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    const double side = static_cast<double>(kPreviewSide);
    // A 200 x 100 image gets scale 0.32: its 100 rows fill 32 preview rows, after a margin of (64
    // - 32) / 2 = 16.
    if (width > height) {
        const double scale = side / w;
        return SpanTables{scaledSpans(scale, 0.0), scaledSpans(scale, (side - h * scale) / 2.0)};
    }
    const double scale = side / h;
    return SpanTables{scaledSpans(scale, (side - w * scale) / 2.0), scaledSpans(scale, 0.0)};
}

Preview computePreview(const uint8_t* pixels, uint32_t width, uint32_t height) {
    Preview preview{};
    if (width == 0 || height == 0) return preview;
    const SpanTables spans = buildSpanTables(width, height);
    const SourceImage image(pixels, width, height);
    Row columnLengths;
    for (std::size_t c = 0; c < kPreviewSide; ++c) columnLengths[c] = spanLength(spans.columns[c]);

    Row averages;
    Row values;
    for (std::size_t r = 0; r < kPreviewSide; ++r) {
        const PreviewSpan& rows = spans.rows[r];
        // The first row, then the last one when its share counts, then the
        // rows between them from the bottom up.
        rowAverages(image, rows.first, spans.columns, columnLengths, averages);
        // Assigns rather than adds, which clears the previous preview row's sums. Floating-point
        // addition depends on order, and inkLevel truncates, so reordering these sums could change
        // a stored byte.
        for (std::size_t c = 0; c < kPreviewSide; ++c) values[c] = averages[c] * rows.firstWeight;
        if (!(rows.lastWeight < kNegligibleWeight)) {
            rowAverages(image, rows.last, spans.columns, columnLengths, averages);
            for (std::size_t c = 0; c < kPreviewSide; ++c) {
                values[c] = values[c] + averages[c] * rows.lastWeight;
            }
        }
        // Rows outside the image would add only zeros, so the range is cut to the image.
        const int64_t top = std::min<int64_t>(rows.last - 1, static_cast<int64_t>(height) - 1);
        for (int64_t y = std::max<int64_t>(rows.first + 1, 0); y <= top; ++y) {
            rowAverages(image, y, spans.columns, columnLengths, averages);
            for (std::size_t c = 0; c < kPreviewSide; ++c) values[c] += averages[c];
        }
        const double rowLength = spanLength(rows);
        for (std::size_t c = 0; c < kPreviewSide; ++c) {
            preview[r * kPreviewSide + c] = inkLevel(values[c] / rowLength);
        }
    }
    return preview;
}

}  // namespace kelvarion::store
