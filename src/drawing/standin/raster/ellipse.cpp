// Ellipses row by row, as GDI draws them (measured on GDI under Wine).
//
// The one-pixel outline is the curve through pixel indices that reaches
// columns l and r - 1 and rows t and b - 1 (not r - 2 and b - 2, as the
// ellipse inscribed in the box (l, t) ... (r - 1, b - 1) of continuous
// coordinates does): Ellipse (10, 10, 210, 210) inks columns 10 and 209 of
// row 110. Each column takes the pixel nearest the curve above and below
// the centre, each row the one nearest it left and right; a curve exactly
// halfway between two pixels takes the one nearer the centre. This is exact
// for every outline measured (circles and ovals of 33 to 944 pixels, odd and
// even sizes), where "pixel centres inside the curve with a neighbour
// outside" leaves 8-132 pixels of 76-564 elsewhere.
//
// Whether a pixel is nearest is decided in integers: with twice the centre
// (kx, ky) and twice the radii (a2, b2), column x's upper pixel is the
// largest row n with (ky + 1 - 2n) a2 >= b2 sqrt(a2^2 - (2x - kx)^2), squared.
// For boxes of canvas size that is exact; beyond 2^30 pixels the squares are
// compared in long double.
#include "standin/raster/ellipse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "standin/raster/wide_line.h"

namespace kelvarion::standin {

// ---- The analytic band (pens and boxes beyond the measured) ------------------

PixelRun EllipseShape::row(int64_t y, bool withCurve, int64_t limitBegin, int64_t limitEnd) const {
    if (!(rx > 0 && ry > 0)) return {};
    const double dy = static_cast<double>(y) + 0.5 - cy;
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double q = 1.0 - dy * dy / ry2;
    if (!(q >= 0)) return {};
    const double s = rx * std::sqrt(q);
    const double rowTerm = dy * dy * rx2, bound = rx2 * ry2;
    auto covered = [&](int64_t x) {
        const double dx = static_cast<double>(x) + 0.5 - cx;
        const double value = dx * dx * ry2 + rowTerm;
        return withCurve ? value <= bound : value < bound;
    };
    return settleRun(centresWithin(cx - s, cx + s, limitBegin, limitEnd), limitBegin, limitEnd, covered);
}

namespace {

// The two pieces of `run` outside `hole` (either may be empty). An empty
// hole leaves the whole run, wherever the hole's empty run begins.
void fillAround(const SpanWriter& writer, int64_t y, PixelRun run, PixelRun hole) {
    if (hole.empty()) {
        writer.fillRowWide(y, run.begin, run.end);
        return;
    }
    writer.fillRowWide(y, run.begin, std::min(run.end, hole.begin));
    writer.fillRowWide(y, std::max(run.begin, hole.end), run.end);
}

// Whether m >= 0 and m^2 p^2 >= s^2 q (p, s >= 0, q >= 0).
bool atLeast(int64_t m, int64_t p, int64_t s, __int128 q) {
    if (m < 0) return false;
    constexpr int64_t kExact = int64_t{1} << 30;
    if (m < kExact && p < kExact && s < kExact && q < (__int128{1} << 60)) {
        const __int128 lhs = static_cast<__int128>(m) * m * (static_cast<__int128>(p) * p);
        const __int128 rhs = static_cast<__int128>(s) * s * q;
        return lhs >= rhs;
    }
    return static_cast<long double>(m) * p >= static_cast<long double>(s) * std::sqrt(static_cast<long double>(q));
}

// The largest n with atLeast(k + 1 - 2n, p, s, q), from an estimate.
int64_t largestCovered(int64_t k, int64_t p, int64_t s, __int128 q) {
    const long double estimate =
        (static_cast<long double>(k) + 1) / 2 - static_cast<long double>(s) * std::sqrt(static_cast<long double>(q)) / (2.0L * p);
    int64_t n = static_cast<int64_t>(std::floor(estimate));
    // The estimate is off by less than a pixel; a few steps settle it.
    for (int step = 0; step < 4 && !atLeast(k + 1 - 2 * n, p, s, q); ++step) --n;
    for (int step = 0; step < 4 && atLeast(k + 1 - 2 * (n + 1), p, s, q); ++step) ++n;
    return n;
}

}  // namespace

void fillEllipseBand(const SpanWriter& fill, const SpanWriter& pen, const EllipseShape& inner,
                     const EllipseShape& outer) {
    const int32_t width = pen.bitmap().width;
    const PixelRun rows = rowsNear(outer.cy - outer.ry, outer.cy + outer.ry, pen.bitmap().height);
    for (int64_t y = rows.begin; y < rows.end; ++y) {
        // Whatever of the inside the ring does not cover lies strictly
        // inside the inner ellipse, so the white goes only there.
        const PixelRun hole = inner.row(y, false, 0, width);
        fill.fillRowWide(y, hole.begin, hole.end);
        fillAround(pen, y, outer.row(y, true, 0, width), hole);
    }
}

// ---- The outline -------------------------------------------------------------

EllipsePath::EllipsePath(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t firstRow,
                         int64_t lastRow)
    : l_(left), t_(top), b_(bottom), kx_(left + right - 1), ky_(top + bottom - 1),
      a2_(right - 1 - left), b2_(bottom - 1 - top) {
    // Floor of kx / 2 for either sign.
    middle_ = kx_ >= 0 ? kx_ / 2 : -((-kx_ + 1) / 2);
    first_ = std::max(firstRow, t_);
    const int64_t last = std::min(lastRow, b_ - 1);
    if (first_ > last) return;
    const auto rows = static_cast<std::size_t>(last - first_ + 1);
    left_.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) left_[i] = leftColumn(first_ + static_cast<int64_t>(i));
    // The columns whose upper pixel lies on these rows, or (mirrored) whose
    // lower pixel does, walked once when there are not too many of them (a
    // huge flat ellipse is left to the search of columnsAt).
    const int64_t upperLast = std::min(last, ky_ - first_);
    const int64_t upperFirst = std::min(first_, ky_ - last);
    const int64_t from = firstAtMost(upperLast, middle_);
    const int64_t to = firstAtMost(upperFirst - 1, from);  // exclusive
    if (to - from > 4 * (static_cast<int64_t>(rows) + 256)) return;
    columns_.assign(rows, PixelRun{INT64_MAX, INT64_MIN});
    auto mark = [&](int64_t y, int64_t x) {
        if (y < first_ || y > last) return;
        PixelRun& run = columns_[static_cast<std::size_t>(y - first_)];
        run.begin = std::min(run.begin, x);
        run.end = std::max(run.end, x + 1);
    };
    for (int64_t x = from; x < to; ++x) {
        const int64_t v = topRow(x);
        mark(v, x);
        if (ky_ - v != v) mark(ky_ - v, x);
    }
    columnsKnown_ = true;
}

int64_t EllipsePath::topRow(int64_t x) const {
    const __int128 dx = 2 * static_cast<__int128>(x) - kx_;
    const __int128 q = static_cast<__int128>(a2_) * a2_ - dx * dx;
    return largestCovered(ky_, a2_, b2_, q < 0 ? 0 : q);
}

int64_t EllipsePath::leftColumn(int64_t y) const {
    const __int128 dy = 2 * static_cast<__int128>(y) - ky_;
    const __int128 q = static_cast<__int128>(b2_) * b2_ - dy * dy;
    return largestCovered(kx_, b2_, a2_, q < 0 ? 0 : q);
}

int64_t EllipsePath::firstAtMost(int64_t value, int64_t from) const {
    // Left of the centre topRow falls as x grows. Galloping from `from`, a
    // long flat run costs its logarithm.
    int64_t lo = l_, hi = middle_ + 1;
    if (from > lo && from < hi) {
        if (topRow(from) <= value) {
            int64_t step = 1;
            while (from - step > lo && topRow(from - step) <= value) step *= 2;
            lo = std::max(lo, from - step);
            hi = from;
        } else {
            int64_t step = 1;
            while (from + step < hi && topRow(from + step) > value) step *= 2;
            lo = from + 1;
            hi = std::min(hi, from + step);
        }
    }
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (topRow(mid) <= value) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

PixelRun EllipsePath::columnsAt(int64_t v) const {
    const int64_t seed = std::clamp(leftColumn(v), l_, middle_);
    const int64_t first = firstAtMost(v, seed);
    return {first, firstAtMost(v - 1, first)};
}

EllipsePath::Runs EllipsePath::row(int64_t y) const {
    const auto i = static_cast<std::size_t>(y - first_);
    const bool tabled = y >= first_ && i < left_.size();
    int64_t begin = tabled ? left_[i] : leftColumn(y), end = begin;
    auto add = [&](PixelRun columns) {
        if (columns.empty()) return;
        begin = std::min(begin, columns.begin);
        end = std::max(end, columns.end - 1);
    };
    if (tabled && columnsKnown_) {
        add(columns_[i]);
    } else {
        // Columns whose upper pixel is on this row (above the centre), or
        // whose lower one is (below it: the lower pixel of column x is
        // ky - topRow(x)).
        add(columnsAt(y));
        if (ky_ - y != y) add(columnsAt(ky_ - y));
    }
    return {begin, end, kx_ - end, kx_ - begin};
}

void fillEllipseOutlined(const SpanWriter& fill, const SpanWriter& pen, const EllipsePath& path) {
    const int64_t height = pen.bitmap().height;
    for (int64_t y = std::max<int64_t>(path.top(), 0); y < std::min(path.bottom(), height); ++y) {
        const EllipsePath::Runs runs = path.row(y);
        if (runs.leftEnd + 1 >= runs.rightBegin) {
            pen.fillRowWide(y, runs.leftBegin, runs.rightEnd + 1);
            continue;
        }
        pen.fillRowWide(y, runs.leftBegin, runs.leftEnd + 1);
        fill.fillRowWide(y, runs.leftEnd + 1, runs.rightBegin);
        pen.fillRowWide(y, runs.rightBegin, runs.rightEnd + 1);
    }
}

// ---- The ring of a wide pen ----------------------------------------------------
//
// GDI strokes the one-pixel outline with the wide pen from each of its
// pixels to the next, all the way round: the ring is the union of the wide
// lines (wide_line.h) between neighbouring outline pixels. Measured: pens
// of 3, 4, 9 and 24 on circles and ovals of 280 x 160 to 876 x 576 pixels,
// every pixel alike. As pieces, row by row:
//   - at every outline pixel the pen's round end (the filled one-pixel
//     ellipse of the box (x - w/2, y - w/2, x + w - w/2, y + w - w/2), w/2
//     rounded down), which also covers the bodies of the level and upright
//     steps between neighbours;
//   - along every diagonal step the body of the wide line of that step.
// (The ring that keeps w / 2 from the exact ellipse leaves 1,504 pixels of
// the 944-pixel seal border elsewhere and misses GDI's flat runs at the
// poles, which show on a reduced seal.)

namespace {

// A shape's pixels row by row relative to a point: row k (k = first ...
// first + size - 1) holds begin ... end - 1 (empty when begin >= end).
struct RowShape {
    int64_t first = 0;
    std::vector<PixelRun> rows;

    const PixelRun* at(int64_t k) const {
        const int64_t i = k - first;
        return i >= 0 && i < static_cast<int64_t>(rows.size()) ? &rows[static_cast<std::size_t>(i)] : nullptr;
    }
};

// The pieces of a pen's ring, for one pen width.
struct RingPieces {
    int32_t width = 0;
    RowShape disc;     // about a corner
    RowShape band[2];  // about the left end of a step down (0) or up (1) to the right
    int64_t reachAbove = 0, reachBelow = 0;  // rows of a piece above and below its corner
};

RingPieces piecesFor(int32_t penWidth) {
    RingPieces pieces;
    pieces.width = penWidth;
    const int64_t w = penWidth, h = w / 2;
    // The disc: the filled outline of the box about the corner (0, 0).
    const EllipsePath disc(-h, -h, w - h, w - h, -h, w - h - 1);
    pieces.disc.first = -h;
    for (int64_t k = -h; k < w - h; ++k) {
        const EllipsePath::Runs runs = disc.row(k);
        pieces.disc.rows.push_back({runs.leftBegin, runs.rightEnd + 1});
    }
    // The bands: the body of the wide line from (0, 0) to (1, s).
    for (int i = 0; i < 2; ++i) {
        const WideLineBody body = wideLineBody(0, 0, 1, i == 0 ? 1 : -1, penWidth);
        const int64_t top = *std::min_element(body.y, body.y + 4);
        const int64_t bottom = *std::max_element(body.y, body.y + 4);
        pieces.band[i].first = top;
        for (int64_t k = top; k < bottom; ++k) pieces.band[i].rows.push_back(wideLineBodyRow(body, k));
    }
    for (const RowShape* shape : {&pieces.disc, &pieces.band[0], &pieces.band[1]}) {
        pieces.reachAbove = std::max(pieces.reachAbove, -shape->first);
        pieces.reachBelow = std::max(pieces.reachBelow, shape->first + static_cast<int64_t>(shape->rows.size()) - 1);
    }
    return pieces;
}

const RingPieces& ringPieces(int32_t penWidth) {
    // Seals draw their borders with one pen after another of the same width.
    thread_local RingPieces last;
    if (last.width != penWidth) last = piecesFor(penWidth);
    return last;
}

}  // namespace

void fillEllipseRing(const SpanWriter& fill, const SpanWriter& pen, int64_t left, int64_t top, int64_t right,
                     int64_t bottom, int32_t penWidth) {
    const int64_t height = pen.bitmap().height;
    const RingPieces& pieces = ringPieces(penWidth);
    const int64_t first = std::max<int64_t>(top - pieces.reachAbove - 1, 0);
    const int64_t last = std::min<int64_t>(bottom - 1 + pieces.reachBelow + 1, height - 1);
    if (first > last) return;
    // The outline's rows that reach a visible row.
    const int64_t base = std::max(first - pieces.reachBelow - 1, top);
    const int64_t limit = std::min(last + pieces.reachAbove + 1, bottom - 1);
    const EllipsePath path(left, top, right, bottom, base, limit);
    thread_local std::vector<EllipsePath::Runs> outline;
    outline.clear();
    for (int64_t yy = base; yy <= limit; ++yy) outline.push_back(path.row(yy));
    // The diagonal steps from each row to the next, on each side: the band
    // (0: down, 1: up to the right) and the column of its left end (the row
    // of its left end is yy for a step down, yy + 1 for one up).
    struct Step {
        int8_t band = -1;
        int64_t x = 0;
    };
    thread_local std::vector<Step> steps;
    steps.assign(2 * outline.size(), Step{});
    for (std::size_t i = 0; i + 1 < outline.size(); ++i) {
        const EllipsePath::Runs& a = outline[i];
        const EllipsePath::Runs& b = outline[i + 1];
        auto stepOf = [](int64_t a1, int64_t e1, int64_t a2, int64_t e2) {
            if (a1 == e2 + 1) return Step{1, e2};  // from (e2, yy + 1) up to (a1, yy)
            if (a2 == e1 + 1) return Step{0, e1};  // from (e1, yy) down to (a2, yy + 1)
            return Step{};
        };
        steps[2 * i] = stepOf(a.leftBegin, a.leftEnd, b.leftBegin, b.leftEnd);
        steps[2 * i + 1] = stepOf(a.rightBegin, a.rightEnd, b.rightBegin, b.rightEnd);
    }
    const int64_t discFirst = pieces.disc.first;
    const int64_t discLast = discFirst + static_cast<int64_t>(pieces.disc.rows.size()) - 1;
    // The pieces' runs of a row: their union is the ring's row, which has a
    // notch here and there on its inner edge (pen 20 on Ellipse (10, 10,
    // 830, 830) leaves pixel 150 of row 124 out between inked 149 and 151),
    // so the runs are merged rather than spanned: each side's runs, cut to
    // the bitmap's columns, as bits of a row of the side's extent, and the
    // runs of set bits drawn (sorting the runs instead took most of a seal's
    // drawing time).
    const int64_t width = pen.bitmap().width;
    thread_local std::vector<PixelRun> sideRuns[2];
    thread_local std::vector<uint64_t> columns;
    auto add = [&](int side, int64_t begin, int64_t end) {
        begin = std::max<int64_t>(begin, 0);
        end = std::min(end, width);
        if (begin < end) sideRuns[side].push_back({begin, end});
    };
    for (int64_t y = first; y <= last; ++y) {
        sideRuns[0].clear();
        sideRuns[1].clear();
        // The round end at every outline pixel: those of a run of the
        // outline together are the run widened by the end's row.
        for (int64_t yy = std::max(y - discLast, base); yy <= std::min(y - discFirst, limit); ++yy) {
            const PixelRun& d = pieces.disc.rows[static_cast<std::size_t>(y - yy - discFirst)];
            if (d.empty()) continue;
            const EllipsePath::Runs& row = outline[static_cast<std::size_t>(yy - base)];
            add(0, row.leftBegin + d.begin, row.leftEnd + d.end);
            add(1, row.rightBegin + d.begin, row.rightEnd + d.end);
        }
        // The bodies along the diagonal steps.
        const int64_t from = std::max(y - pieces.reachBelow - 1, base), to = std::min(y + pieces.reachAbove + 1, limit - 1);
        for (int64_t yy = from; yy <= to; ++yy) {
            const Step* pair = &steps[static_cast<std::size_t>(2 * (yy - base))];
            for (int side = 0; side < 2; ++side) {
                const Step& step = pair[side];
                if (step.band < 0) continue;
                const PixelRun* piece = pieces.band[step.band].at(y - (step.band == 0 ? yy : yy + 1));
                if (piece != nullptr && !piece->empty()) add(side, step.x + piece->begin, step.x + piece->end);
            }
        }
        // The inside first (the outline's inside: what the ring leaves of it
        // stays brush), then the ring over it.
        if (y >= top && y < bottom) {
            const EllipsePath::Runs& row = outline[static_cast<std::size_t>(y - base)];
            if (row.leftEnd + 1 < row.rightBegin) fill.fillRowWide(y, row.leftEnd + 1, row.rightBegin);
        }
        for (const std::vector<PixelRun>& side : sideRuns) {
            if (side.empty()) continue;
            int64_t lo = side.front().begin, hi = side.front().end;
            for (const PixelRun& r : side) {
                lo = std::min(lo, r.begin);
                hi = std::max(hi, r.end);
            }
            const std::size_t words = static_cast<std::size_t>((hi - lo + 63) / 64);
            columns.assign(words, 0);
            for (const PixelRun& r : side) {
                auto at = static_cast<std::size_t>(r.begin - lo);
                const auto end = static_cast<std::size_t>(r.end - lo);
                while (at < end) {
                    const std::size_t bit = at % 64, count = std::min<std::size_t>(64 - bit, end - at);
                    columns[at / 64] |= (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1) << bit;
                    at += count;
                }
            }
            bool inside = false;
            int64_t begin = 0;
            for (std::size_t word = 0; word < words; ++word) {
                const uint64_t bits = columns[word];
                const int64_t x = lo + static_cast<int64_t>(64 * word);
                unsigned pos = 0;
                while (pos < 64) {
                    // The next change: a set bit outside a run, a clear one inside.
                    const uint64_t rest = (inside ? ~bits : bits) >> pos;
                    if (rest == 0) break;
                    pos += static_cast<unsigned>(__builtin_ctzll(rest));
                    if (inside) pen.fillRowWide(y, begin, x + pos);
                    begin = x + pos;
                    inside = !inside;
                }
            }
            if (inside) pen.fillRowWide(y, begin, hi);
        }
    }
}

}  // namespace kelvarion::standin
