#include "conformance/seal_findings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "conformance/character_cells.h"
#include "conformance/outline.h"

namespace kelvarion::conformance {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegrees = 180 / kPi;
constexpr uint8_t kInk = 64;  // a quarter of a pixel or more
constexpr double kShortestLowerArc = 25;  // degrees

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// atan2(y, x) to within 2e-6 radians, several times faster than the
// library's: every ink pixel's angle is needed.
double angleOf(double y, double x) {
    const double ax = std::abs(x), ay = std::abs(y);
    if (ax == 0 && ay == 0) return 0;
    const bool steep = ay > ax;
    const double t = steep ? ax / ay : ay / ax;
    const double t2 = t * t;
    // A minimax polynomial for atan on [0, 1].
    double a = ((((((-0.0040540580 * t2 + 0.0218612288) * t2 - 0.0559098861) * t2 + 0.0964200441) * t2 -
                  0.1390853351) * t2 + 0.1994653599) * t2 - 0.3332985605) * t2 * t + t;
    if (steep) a = kPi / 2 - a;
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

// An angle brought into (-pi, pi].
double wrapped(double angle) {
    while (angle > kPi) angle -= 2 * kPi;
    while (angle <= -kPi) angle += 2 * kPi;
    return angle;
}

// For each bin, the cell it lies in or is nearest to (the pieces of ink
// between cells belong to the nearer character).
std::vector<std::size_t> nearestCells(const std::vector<Cell>& cells, std::size_t bins) {
    std::vector<std::size_t> nearest(bins, 0);
    std::size_t k = 0;
    for (std::size_t bin = 0; bin < bins; ++bin) {
        const double middle = static_cast<double>(bin) + 0.5;
        while (k + 1 < cells.size() && middle - cells[k].second > cells[k + 1].first - middle) ++k;
        nearest[bin] = k;
    }
    return nearest;
}

// One ink pixel inside the borders: where it lies seen from the centre.
struct Dot {
    int32_t x;
    int32_t y;
    double coverage;  // 0.25 ... 1
    double angle;     // clockwise from the top
    double radius;    // from the centre, pixels
    double depth;     // along its ray, inside the innermost border's inner edge
};

// A connected piece of ink.
struct Piece {
    std::vector<std::size_t> dots;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive
    double minDepth = 0, maxDepth = 0;
    double middleAngle = 0;               // of its centroid
    double fromAngle = 0, toAngle = 0;    // relative to middleAngle
    // Its dots' angles relative to the top [0] and to the bottom [1], and
    // their least distance from the centre (1 at least): what an arc text
    // of it spans, without a look at its dots again.
    double fromArc[2] = {kPi, kPi}, toArc[2] = {-kPi, -kPi};
    double innermost = 1e300;
    enum class Role { None, Emblem, Bar, UpperArc, LowerArc, Line } role = Role::None;
    bool seed = false;
};

class Analysis {
public:
    Analysis(const InkView& image, const Outline& outline, const AnalysisHints& hints)
        : image_(image), outline_(outline), hints_(hints), mm_(image.pixelsPerMillimetre()) {}

    SealFindings run();

private:
    void collectDots();
    void labelPieces();
    void findEmblem(SealFindings& findings);
    void findBars(SealFindings& findings);
    void findArcs(SealFindings& findings);
    void findLines(SealFindings& findings);
    FoundText measureArc(const std::vector<std::size_t>& pieces, TextPlace place, Script script);
    FoundText measureLine(const std::vector<std::size_t>& pieces, Script script);

    // The distance from the centre to the inner edge of the innermost
    // border in the direction (dx, dy).
    double edgeRadius(double dx, double dy) const {
        const double length = std::hypot(dx, dy);
        if (length == 0) return std::min(innerA_, innerB_);
        const double ux = dx / length, uy = dy / length;
        return 1 / std::sqrt(ux * ux / (innerA_ * innerA_) + uy * uy / (innerB_ * innerB_));
    }

    const InkView& image_;
    const Outline& outline_;
    const AnalysisHints& hints_;
    const double mm_;
    double innerA_ = 0, innerB_ = 0;
    std::vector<Dot> dots_;
    // Stretches of consecutive dots along a row: dots[first, first + length)
    // at y, from x on.
    struct Run {
        int32_t y, x;
        uint32_t first, length;
    };
    std::vector<Run> runs_;
    std::vector<Piece> pieces_;
};

void Analysis::collectDots() {
    innerA_ = outline_.a - outline_.ringDepth();
    innerB_ = outline_.b - outline_.ringDepth();
    // The innermost border's own faint inner edge stays out: a pixel at
    // least one pixel inside it.
    const double inverseA2 = 1 / (innerA_ * innerA_), inverseB2 = 1 / (innerB_ * innerB_);
    const int32_t y0 = std::max(0, static_cast<int32_t>(outline_.cy - innerB_));
    const int32_t y1 = std::min(static_cast<int32_t>(image_.height) - 1, static_cast<int32_t>(outline_.cy + innerB_) + 1);
    const int32_t x0 = std::max(0, static_cast<int32_t>(outline_.cx - innerA_));
    const int32_t x1 = std::min(static_cast<int32_t>(image_.width) - 1, static_cast<int32_t>(outline_.cx + innerA_) + 1);
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* row = image_.pixels + static_cast<std::size_t>(y) * image_.stride;
        for (int32_t x = x0; x <= x1; ++x) {
            if (row[x] < kInk) continue;
            const double dx = x + 0.5 - outline_.cx;
            const double dy = y + 0.5 - outline_.cy;
            const double radius2 = dx * dx + dy * dy;
            // Inside the ellipse: (dx/A)^2 + (dy/B)^2 < 1, and the depth along
            // the ray is R - r with R = r / sqrt of that.
            const double q = dx * dx * inverseA2 + dy * dy * inverseB2;
            if (q >= 1) continue;
            const double radius = std::sqrt(radius2);
            const double depth = q > 0 ? radius / std::sqrt(q) - radius : std::min(innerA_, innerB_);
            if (depth < 1.0) continue;
            const auto index = static_cast<uint32_t>(dots_.size());
            if (!runs_.empty() && runs_.back().y == y && runs_.back().x + static_cast<int32_t>(runs_.back().length) == x) {
                ++runs_.back().length;
            } else {
                runs_.push_back({y, x, index, 1});
            }
            dots_.push_back({x, y, row[x] / 255.0, angleOf(dx, -dy), radius, depth});
        }
    }
}

void Analysis::labelPieces() {
    // Runs that touch (diagonally too) on neighbouring rows are joined, row
    // by row, in a union-find over the runs.
    std::vector<uint32_t> parent(runs_.size());
    for (uint32_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto root = [&](uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::size_t previous = 0;  // the first run of the row above
    std::size_t rowStart = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (i > 0 && runs_[i].y != runs_[i - 1].y) {
            previous = runs_[i - 1].y + 1 == runs_[i].y ? rowStart : i;
            rowStart = i;
        }
        const Run& run = runs_[i];
        for (std::size_t j = previous; j < rowStart; ++j) {
            const Run& above = runs_[j];
            if (above.x + static_cast<int32_t>(above.length) < run.x) {
                previous = j + 1;  // it ends before this run and every later one
                continue;
            }
            if (above.x > run.x + static_cast<int32_t>(run.length)) break;
            const uint32_t a = root(static_cast<uint32_t>(i)), b = root(static_cast<uint32_t>(j));
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<int32_t> pieceOfRoot(runs_.size(), -1);
    std::vector<Piece> pieces;
    for (uint32_t i = 0; i < runs_.size(); ++i) {
        const uint32_t r = root(i);
        if (pieceOfRoot[r] < 0) {
            pieceOfRoot[r] = static_cast<int32_t>(pieces.size());
            pieces.emplace_back();
        }
        Piece& piece = pieces[static_cast<std::size_t>(pieceOfRoot[r])];
        for (uint32_t k = 0; k < runs_[i].length; ++k) piece.dots.push_back(runs_[i].first + k);
    }
    for (Piece& piece : pieces) {
        // Specks of less than two pixels are noise, not drawing.
        if (piece.dots.size() < 2) continue;
        double sx = 0, sy = 0;
        piece.left = piece.right = dots_[piece.dots[0]].x;
        piece.top = piece.bottom = dots_[piece.dots[0]].y;
        piece.minDepth = piece.maxDepth = dots_[piece.dots[0]].depth;
        for (const std::size_t i : piece.dots) {
            const Dot& d = dots_[i];
            sx += d.x + 0.5;
            sy += d.y + 0.5;
            piece.left = std::min(piece.left, d.x);
            piece.right = std::max(piece.right, d.x);
            piece.top = std::min(piece.top, d.y);
            piece.bottom = std::max(piece.bottom, d.y);
            piece.minDepth = std::min(piece.minDepth, d.depth);
            piece.maxDepth = std::max(piece.maxDepth, d.depth);
        }
        const double n = static_cast<double>(piece.dots.size());
        piece.middleAngle = angleOf(sx / n - outline_.cx, -(sy / n - outline_.cy));
        piece.fromAngle = piece.toAngle = 0;
        for (const std::size_t i : piece.dots) {
            const Dot& d = dots_[i];
            const double relative = wrapped(d.angle - piece.middleAngle);
            piece.fromAngle = std::min(piece.fromAngle, relative);
            piece.toAngle = std::max(piece.toAngle, relative);
            for (const int side : {0, 1}) {
                const double fromMiddle = wrapped(d.angle - (side == 0 ? 0 : kPi));
                piece.fromArc[side] = std::min(piece.fromArc[side], fromMiddle);
                piece.toArc[side] = std::max(piece.toArc[side], fromMiddle);
            }
            piece.innermost = std::min(piece.innermost, std::max(d.radius, 1.0));
        }
        pieces_.push_back(std::move(piece));
    }
}

void Analysis::findEmblem(SealFindings& findings) {
    // The largest piece whose box holds the centre and is a quarter of the
    // inside across, away from the border (characters run together all
    // round are no emblem), with every piece inside that box (an emblem of
    // several parts).
    const double least = 0.5 * std::min(innerA_, innerB_);
    Piece* emblem = nullptr;
    for (Piece& piece : pieces_) {
        const bool holdsCentre = piece.left <= outline_.cx && outline_.cx <= piece.right + 1 &&
                                 piece.top <= outline_.cy && outline_.cy <= piece.bottom + 1;
        if (!holdsCentre || piece.right + 1 - piece.left < least || piece.bottom + 1 - piece.top < least ||
            piece.minDepth < 0.15 * std::min(innerA_, innerB_)) {
            continue;
        }
        if (emblem == nullptr || piece.dots.size() > emblem->dots.size()) emblem = &piece;
    }
    if (emblem == nullptr) return;
    const int32_t left = emblem->left, right = emblem->right, top = emblem->top, bottom = emblem->bottom;
    FoundEmblem found;
    double reach = 0;
    int32_t l = right, r = left, t = bottom, b = top;
    for (Piece& piece : pieces_) {
        if (piece.left < left || piece.right > right || piece.top < top || piece.bottom > bottom) continue;
        piece.role = Piece::Role::Emblem;
        for (const std::size_t i : piece.dots) {
            const Dot& d = dots_[i];
            reach = std::max(reach, d.radius + d.coverage - 0.5);
            l = std::min(l, d.x);
            r = std::max(r, d.x);
            t = std::min(t, d.y);
            b = std::max(b, d.y);
        }
    }
    found.size = 2 * reach / mm_;
    found.width = (r + 1 - l) / mm_;
    found.height = (b + 1 - t) / mm_;
    findings.emblem = found;
}

void Analysis::findBars(SealFindings& findings) {
    // A rule across the middle: long, thin and level.
    for (Piece& piece : pieces_) {
        if (piece.role != Piece::Role::None) continue;
        const double width = piece.right + 1 - piece.left;
        const double height = piece.bottom + 1 - piece.top;
        if (height <= 0.8 * mm_ && width >= 4 * mm_ && width >= 8 * height) {
            piece.role = Piece::Role::Bar;
            ++findings.bars;
        }
    }
}

void Analysis::findArcs(SealFindings& findings) {
    // The texts along the arcs hang from (or stand on) the border: their
    // tops lie at one small depth inside it. The seeds are the pieces that
    // reach within 1 mm of the shallowest piece.
    double shallowest = std::numeric_limits<double>::infinity();
    for (const Piece& piece : pieces_) {
        if (piece.role == Piece::Role::None) shallowest = std::min(shallowest, piece.minDepth);
    }
    if (!std::isfinite(shallowest) || shallowest > 0.25 * std::min(innerA_, innerB_)) return;
    std::vector<std::size_t> seeds;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        Piece& piece = pieces_[i];
        if (piece.role == Piece::Role::None && piece.minDepth <= shallowest + 1.0 * mm_) {
            piece.seed = true;
            seeds.push_back(i);
        }
    }

    // The upper text is centred on the top, the lower on the bottom: they
    // part at an angle from the top that is free of seeds on both sides.
    // Each stretch of free angles is a candidate; one reaching the bottom
    // means there is no lower text.
    const auto covered = [&](double angle) {
        for (const std::size_t i : seeds) {
            const Piece& piece = pieces_[i];
            const double relative = wrapped(angle - piece.middleAngle);
            if (relative >= piece.fromAngle - 0.5 / kDegrees && relative <= piece.toAngle + 0.5 / kDegrees) return true;
        }
        return false;
    };
    struct Parting {
        double angle;
        int freeDegrees;
    };
    std::vector<Parting> partings;
    int runStart = -1;
    for (int degree = 20; degree <= 181; ++degree) {
        const bool free = degree <= 180 && !covered(degree / kDegrees) && !covered(-degree / kDegrees);
        if (free && runStart < 0) runStart = degree;
        if (!free && runStart >= 0) {
            const bool toBottom = degree > 180;
            partings.push_back({(toBottom ? 180.5 : (runStart + degree - 1) / 2.0) / kDegrees, degree - runStart});
            runStart = -1;
        }
    }
    if (partings.empty()) partings.push_back({kPi, 0});
    // Between the characters of a sparse text lie free angles too: the
    // widest few and the one to the bottom are enough to choose from.
    std::sort(partings.begin(), partings.end(), [](const Parting& a, const Parting& b) {
        return (a.angle > kPi) != (b.angle > kPi) ? a.angle > kPi : a.freeDegrees > b.freeDegrees;
    });
    if (partings.size() > 4) partings.resize(4);

    struct Arcs {
        std::vector<std::size_t> members[2];
        FoundText texts[2];
        int outliers = 0;
        int freeDegrees = 0;
    };
    // The texts one parting makes.
    const auto arcsFor = [&](const Parting& parting) {
        Arcs arcs;
        arcs.freeDegrees = parting.freeDegrees;
        for (const int side : {0, 1}) {
            const bool upper = side == 0;
            std::vector<std::size_t>& members = arcs.members[side];
            double fromAngle = kPi, toAngle = -kPi;  // about the arc's middle
            double minDepth = std::numeric_limits<double>::infinity(), maxDepth = 0;
            const double middle = upper ? 0 : kPi;
            for (const std::size_t i : seeds) {
                const Piece& piece = pieces_[i];
                if ((std::abs(piece.middleAngle) < parting.angle) != upper) continue;
                members.push_back(i);
                const double relative = wrapped(piece.middleAngle - middle);
                fromAngle = std::min(fromAngle, relative + piece.fromAngle);
                toAngle = std::max(toAngle, relative + piece.toAngle);
                minDepth = std::min(minDepth, piece.minDepth);
                maxDepth = std::max(maxDepth, piece.maxDepth);
            }
            if (members.empty()) continue;
            // The rest of each character: pieces within the band the seeds
            // span, between its first and last seed.
            const double slack = 0.3 * mm_;
            for (std::size_t i = 0; i < pieces_.size(); ++i) {
                const Piece& piece = pieces_[i];
                if (piece.role != Piece::Role::None || piece.seed) continue;
                const double relative = wrapped(piece.middleAngle - middle);
                if (piece.minDepth >= minDepth - slack && piece.maxDepth <= maxDepth + slack &&
                    relative + piece.fromAngle >= fromAngle - 1 / kDegrees &&
                    relative + piece.toAngle <= toAngle + 1 / kDegrees) {
                    members.push_back(i);
                }
            }
            FoundText& text = arcs.texts[side];
            text = measureArc(members, upper ? TextPlace::UpperArc : TextPlace::LowerArc,
                              upper ? hints_.upperArc : hints_.lowerArc);
            // The characters of one text are of one size: a character far
            // from the others' height belongs to the other text.
            for (const FoundCharacter& c : text.characters) {
                if (c.height < 0.6 * text.height || c.height > 1.5 * text.height) ++arcs.outliers;
            }
        }
        return arcs;
    };
    // Of the partings, the one whose texts are most of one size each, then
    // the one with the most free angle.
    std::optional<Arcs> chosen;
    for (const Parting& parting : partings) {
        Arcs arcs = arcsFor(parting);
        if (!chosen || arcs.outliers < chosen->outliers ||
            (arcs.outliers == chosen->outliers && arcs.freeDegrees > chosen->freeDegrees)) {
            chosen = std::move(arcs);
        }
    }
    // A few characters close together at the bottom are a short line
    // (the invoice seal's "(1)"), not a text along the arc: those span a
    // wide angle.
    if (!chosen->members[1].empty() && chosen->texts[1].arcSpan < kShortestLowerArc) chosen->members[1].clear();
    for (const int side : {0, 1}) {
        if (chosen->members[side].empty()) continue;
        for (const std::size_t i : chosen->members[side]) {
            pieces_[i].role = side == 0 ? Piece::Role::UpperArc : Piece::Role::LowerArc;
        }
        (side == 0 ? findings.upperArc : findings.lowerArc) = std::move(chosen->texts[side]);
    }
}

FoundText Analysis::measureArc(const std::vector<std::size_t>& members, TextPlace place, Script script) {
    const int side = place == TextPlace::UpperArc ? 0 : 1;
    const double middle = side == 0 ? 0 : kPi;
    // Bins of one pixel along the arc's nearest stretch to the centre.
    double minDepth = std::numeric_limits<double>::infinity(), maxDepth = 0, innermost = 1e300;
    double fromAngle = kPi, toAngle = -kPi;
    for (const std::size_t p : members) {
        const Piece& piece = pieces_[p];
        minDepth = std::min(minDepth, piece.minDepth);
        maxDepth = std::max(maxDepth, piece.maxDepth);
        innermost = std::min(innermost, piece.innermost);
        fromAngle = std::min(fromAngle, piece.fromArc[side]);
        toAngle = std::max(toAngle, piece.toArc[side]);
    }
    const double binAngle = 1 / innermost;
    const auto bins = static_cast<std::size_t>((toAngle - fromAngle) / binAngle) + 1;
    std::vector<double> profile(bins, 0);
    const auto binOf = [&](const Dot& d) {
        return std::min(bins - 1, static_cast<std::size_t>((wrapped(d.angle - middle) - fromAngle) / binAngle));
    };
    for (const std::size_t p : members) {
        for (const std::size_t i : pieces_[p].dots) {
            const Dot& d = dots_[i];
            if (script == Script::Latin && d.coverage < 0.5) continue;
            profile[binOf(d)] += d.coverage;
        }
    }
    const double band = maxDepth - minDepth + 1;
    const std::vector<Cell> cells = script == Script::Latin ? pieceCells(profile) : equalStepCells(profile, band);

    FoundText text;
    text.place = place;
    if (cells.empty()) return text;
    // Each character upright in a frame turned by its cell's middle angle:
    // its height along that ray, its width across it. A pixel's edge lies
    // (coverage - 1/2) beyond its centre.
    struct Extent {
        double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300, top = 1e300;
    };
    std::vector<Extent> extents(cells.size());
    std::vector<double> angles(cells.size()), cosines(cells.size()), sines(cells.size());
    for (std::size_t k = 0; k < cells.size(); ++k) {
        angles[k] = middle + fromAngle + (cells[k].first + cells[k].second) / 2 * binAngle;
        cosines[k] = std::cos(angles[k]);
        sines[k] = std::sin(angles[k]);
    }
    const std::vector<std::size_t> cellOf = nearestCells(cells, bins);
    double spanFrom = 1e300, spanTo = -1e300;
    for (const std::size_t p : members) {
        for (const std::size_t i : pieces_[p].dots) {
            const Dot& d = dots_[i];
            const std::size_t k = cellOf[binOf(d)];
            const double dx = d.x + 0.5 - outline_.cx, dy = d.y + 0.5 - outline_.cy;
            const double u = dx * cosines[k] + dy * sines[k];
            const double v = dx * sines[k] - dy * cosines[k];
            const double edge = d.coverage - 0.5;
            Extent& e = extents[k];
            e.uMin = std::min(e.uMin, u - edge);
            e.uMax = std::max(e.uMax, u + edge);
            e.vMin = std::min(e.vMin, v - edge);
            e.vMax = std::max(e.vMax, v + edge);
            e.top = std::min(e.top, d.depth - edge);
            const double relative = wrapped(d.angle - middle);
            const double halfPixel = (edge + 0.5) / std::max(d.radius, 1.0);
            spanFrom = std::min(spanFrom, relative - halfPixel);
            spanTo = std::max(spanTo, relative + halfPixel);
        }
    }
    std::vector<double> heights, widths;
    text.gap = 1e300;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const Extent& e = extents[k];
        if (e.uMax < e.uMin) continue;
        FoundCharacter c;
        c.position = wrapped(angles[k]) * kDegrees;
        // A faint pixel alone pulls both its edges inwards past each other.
        c.width = std::max(0.0, e.uMax - e.uMin) / mm_;
        c.height = std::max(0.0, e.vMax - e.vMin) / mm_;
        c.top = e.top / mm_;
        heights.push_back(c.height);
        widths.push_back(c.width);
        text.gap = std::min(text.gap, c.top);
        text.characters.push_back(c);
    }
    if (text.characters.empty()) {
        FoundText none;
        none.place = place;
        return none;
    }
    text.height = median(heights);
    text.width = median(widths);
    text.arcSpan = std::max(0.0, (spanTo - spanFrom) * kDegrees);
    return text;
}

void Analysis::findLines(SealFindings& findings) {
    // The remaining pieces make lines: the tall ones first, each joining a
    // line it overlaps in height by half its own.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].role == Piece::Role::None) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pieces_[a].bottom - pieces_[a].top > pieces_[b].bottom - pieces_[b].top;
    });
    struct Band {
        int32_t top, bottom;
        std::vector<std::size_t> pieces;
    };
    std::vector<Band> bands;
    for (const std::size_t i : order) {
        const Piece& piece = pieces_[i];
        const int32_t height = piece.bottom + 1 - piece.top;
        Band* joined = nullptr;
        for (Band& band : bands) {
            const int32_t overlap = std::min(band.bottom, piece.bottom) + 1 - std::max(band.top, piece.top);
            if (2 * overlap >= height) {
                joined = &band;
                break;
            }
        }
        if (joined == nullptr) {
            bands.push_back({piece.top, piece.bottom, {}});
            joined = &bands.back();
        }
        joined->pieces.push_back(i);
        // A line is as tall as its tallest piece: small pieces within it do
        // not stretch it.
    }
    std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.top < b.top; });
    for (std::size_t k = 0; k < bands.size(); ++k) {
        for (const std::size_t i : bands[k].pieces) pieces_[i].role = Piece::Role::Line;
        findings.lines.push_back(measureLine(bands[k].pieces, hints_.line(k)));
    }
}

FoundText Analysis::measureLine(const std::vector<std::size_t>& members, Script script) {
    int32_t left = static_cast<int32_t>(image_.width), right = 0, top = static_cast<int32_t>(image_.height), bottom = 0;
    for (const std::size_t p : members) {
        left = std::min(left, pieces_[p].left);
        right = std::max(right, pieces_[p].right);
        top = std::min(top, pieces_[p].top);
        bottom = std::max(bottom, pieces_[p].bottom);
    }
    std::vector<double> profile(static_cast<std::size_t>(right + 1 - left), 0);
    for (const std::size_t p : members) {
        for (const std::size_t i : pieces_[p].dots) {
            const Dot& d = dots_[i];
            if (script == Script::Latin && d.coverage < 0.5) continue;
            profile[static_cast<std::size_t>(d.x - left)] += d.coverage;
        }
    }
    const std::vector<Cell> cells =
        script == Script::Latin ? pieceCells(profile) : equalStepCells(profile, bottom + 1 - top);
    FoundText text;
    text.place = TextPlace::Line;
    if (cells.empty()) return text;
    struct Extent {
        double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    };
    std::vector<Extent> extents(cells.size());
    const std::vector<std::size_t> cellOf = nearestCells(cells, profile.size());
    for (const std::size_t p : members) {
        for (const std::size_t i : pieces_[p].dots) {
            const Dot& d = dots_[i];
            const std::size_t k = cellOf[static_cast<std::size_t>(d.x - left)];
            // A pixel's edge lies (coverage - 1/2) beyond its centre.
            const double edge = d.coverage - 0.5;
            Extent& e = extents[k];
            e.left = std::min(e.left, d.x + 0.5 - edge);
            e.right = std::max(e.right, d.x + 0.5 + edge);
            e.top = std::min(e.top, d.y + 0.5 - edge);
            e.bottom = std::max(e.bottom, d.y + 0.5 + edge);
        }
    }
    std::vector<double> heights, widths;
    double first = 1e300, last = -1e300;
    text.top = 1e300;
    for (const Extent& e : extents) {
        if (e.right < e.left) continue;
        FoundCharacter c;
        c.position = ((e.left + e.right) / 2 - outline_.cx) / mm_;
        c.width = std::max(0.0, e.right - e.left) / mm_;
        c.height = std::max(0.0, e.bottom - e.top) / mm_;
        c.top = (e.top - outline_.cy) / mm_;
        heights.push_back(c.height);
        widths.push_back(c.width);
        first = std::min(first, e.left);
        last = std::max(last, e.right);
        text.top = std::min(text.top, c.top);
        text.characters.push_back(c);
    }
    if (text.characters.empty()) return FoundText();
    text.height = median(heights);
    text.width = median(widths);
    text.length = std::max(0.0, (last - first) / mm_);
    return text;
}

SealFindings Analysis::run() {
    collectDots();
    labelPieces();
    SealFindings findings;
    findings.width = 2 * outline_.a / mm_;
    findings.height = 2 * outline_.b / mm_;
    findings.borderWidth = outline_.border / mm_;
    findings.innerBorder = outline_.hasInnerBorder;
    findings.innerBorderGap = outline_.innerGap / mm_;
    findings.innerBorderWidth = outline_.innerWidth / mm_;
    findEmblem(findings);
    findBars(findings);
    findArcs(findings);
    findLines(findings);
    return findings;
}

}  // namespace

std::optional<SealFindings> analyseSeal(const InkView& image, const AnalysisHints& hints) {
    const std::optional<Outline> outline = findOutline(image);
    if (!outline) return std::nullopt;
    Analysis analysis(image, *outline, hints);
    return analysis.run();
}

}  // namespace kelvarion::conformance
