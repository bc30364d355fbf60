// Wide straight strokes: GDI's shape for them (base/wide_line_geometry.h,
// where the measurement is written) filled row by row. Everything is in
// integers, the crossings of the body's edges as exact fractions, so any
// coordinates an int holds are drawn; only the bitmap's rows are visited.
#include "standin/raster/wide_line.h"

#include <algorithm>
#include <utility>

#include "base/wide_line_geometry.h"
#include "standin/raster/ellipse.h"

namespace kelvarion::standin {
namespace {

// ceil(n / d) for d > 0.
int64_t ceilDiv(__int128 n, __int128 d) {
    const __int128 q = n / d;
    return static_cast<int64_t>(q + ((n % d != 0 && n > 0) ? 1 : 0));
}

}  // namespace

PixelRun wideLineBodyRow(const WideLineBody& body, int64_t y) {
    // Where the row meets the edges that span it ([upper end, lower end)):
    // the pixel at a crossing counts when it lies on or right of it. The
    // body is convex, so two edges meet a row it spans.
    int64_t crossing[4];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        int64_t ax = body.x[k], ay = body.y[k], bx = body.x[(k + 1) % 4], by = body.y[(k + 1) % 4];
        if (ay == by) continue;
        if (by < ay) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        if (y < ay || y >= by) continue;
        const __int128 d = by - ay;
        crossing[count++] = ceilDiv(static_cast<__int128>(ax) * d + static_cast<__int128>(y - ay) * (bx - ax), d);
    }
    if (count < 2) return {};
    return {*std::min_element(crossing, crossing + count), *std::max_element(crossing, crossing + count)};
}

namespace {

void fillBody(const SpanWriter& writer, const WideLineBody& body) {
    const int64_t top = *std::min_element(body.y, body.y + 4);
    const int64_t bottom = *std::max_element(body.y, body.y + 4);
    const int64_t height = writer.bitmap().height;
    for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(bottom, height); ++y) {
        const PixelRun run = wideLineBodyRow(body, y);
        writer.fillRowWide(y, run.begin, run.end);
    }
}

}  // namespace

void fillWideLine(const SpanWriter& writer, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t penWidth) {
    for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
        const auto [left, top] = wideLineEnd(x, y, penWidth);
        const EllipsePath end(left, top, left + penWidth, top + penWidth, 0, writer.bitmap().height - 1);
        fillEllipseOutlined(writer, writer, end);
    }
    if (x1 != x2 || y1 != y2) fillBody(writer, wideLineBody(x1, y1, x2, y2, penWidth));
}

}  // namespace kelvarion::standin
