#include "dataset/labels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "realism/angles.h"

namespace kelvarion::dataset {
namespace {

using realism::angleOf;
using realism::kPi;
using realism::sineCosineDegrees;

double distance(Point a, Point b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// The distance from p to the segment a-b.
double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, {a.x + t * dx, a.y + t * dy});
}

// A straight text (every character turned alike) in its characters' own
// axes: along the reading direction (c, s) and up (s, -c).
struct StraightBox {
    double c = 1, s = 0;
    double along0 = 0, along1 = 0, up0 = 0, up1 = 0;  // the cells
    double grow = 0, reach = 0;  // the margin, and how far the ends may reach further
    double left = 0, right = 0, bottom = 0, top = 0;   // the margins as given out
};

StraightBox straightBox(const TextPlace& text, double margin) {
    StraightBox box;
    const auto sc = sineCosineDegrees(text.characters.front().degrees);
    box.c = sc.cosine, box.s = sc.sine;
    box.along0 = box.up0 = std::numeric_limits<double>::max();
    box.along1 = box.up1 = -box.along0;
    for (const CharacterPlace& character : text.characters) {
        for (const Point& p : cellCorners(character, 0.0)) {
            const double along = p.x * box.c + p.y * box.s, up = p.x * box.s - p.y * box.c;
            box.along0 = std::min(box.along0, along), box.along1 = std::max(box.along1, along);
            box.up0 = std::min(box.up0, up), box.up1 = std::max(box.up1, up);
        }
    }
    // A line's characters are laid out by their nominal advances; the
    // faces' own advances differ by up to 2 % (digits and Latin letters
    // most), so the ends of a long line may lie that much further out.
    // (A column's characters are each drawn at their own place: exact.)
    const CharacterPlace& first = text.characters.front();
    const CharacterPlace& last = text.characters.back();
    const bool line = std::fabs((last.centre.x - first.centre.x) * box.c + (last.centre.y - first.centre.y) * box.s) > 1e-6;
    box.grow = margin;
    box.reach = line ? 0.025 * (box.along1 - box.along0) : 0.0;
    box.left = box.right = margin + box.reach;
    box.bottom = box.top = margin;
    return box;
}

// Two boxes whose margins would reach into each other (columns side by
// side, lines one under the other, a line and an arc's end) share the gap
// between them: each margin stops at its middle. `b` is in a's axes; only
// a's margins change when `both` is false.
void shareGap(StraightBox& a, StraightBox& b, bool both = true) {
    StraightBox spare;
    StraightBox& other = both ? b : spare;
    const double gapAlong = std::max(b.along0 - a.along1, a.along0 - b.along1);
    const double gapUp = std::max(b.up0 - a.up1, a.up0 - b.up1);
    if (gapAlong < 0 && gapUp < 0) return;  // overlapping cells: nothing to share
    // Boxes whose margins do not meet keep them.
    if (gapAlong >= a.right + a.left + b.right + b.left && gapAlong > 0) return;
    if (gapUp >= a.top + a.bottom + b.top + b.bottom && gapUp > 0) return;
    if (gapAlong >= gapUp) {
        const double half = gapAlong / 2;
        if (b.along0 >= a.along1) a.right = std::min(a.right, half), other.left = std::min(other.left, half);
        else other.right = std::min(other.right, half), a.left = std::min(a.left, half);
    } else {
        const double half = gapUp / 2;
        if (b.up0 >= a.up1) a.top = std::min(a.top, half), other.bottom = std::min(other.bottom, half);
        else other.top = std::min(other.top, half), a.bottom = std::min(a.bottom, half);
    }
}

// A cell's box in a straight text's axes.
StraightBox cellIn(const StraightBox& frame, const CharacterPlace& character, double margin) {
    StraightBox box = frame;
    box.along0 = box.up0 = std::numeric_limits<double>::max();
    box.along1 = box.up1 = -box.along0;
    for (const Point& p : cellCorners(character, 0.0)) {
        const double along = p.x * box.c + p.y * box.s, up = p.x * box.s - p.y * box.c;
        box.along0 = std::min(box.along0, along), box.along1 = std::max(box.along1, along);
        box.up0 = std::min(box.up0, up), box.up1 = std::max(box.up1, up);
    }
    box.left = box.right = box.top = box.bottom = margin;
    return box;
}

// The distance between two cells (0 where they meet).
double cellDistance(const CharacterPlace& a, const CharacterPlace& b) {
    const std::array<Point, 4> pa = cellCorners(a, 0.0), pb = cellCorners(b, 0.0);
    const std::vector<Point> va(pa.begin(), pa.end()), vb(pb.begin(), pb.end());
    for (const Point& p : pa) {
        if (contains(vb, p)) return 0.0;
    }
    for (const Point& p : pb) {
        if (contains(va, p)) return 0.0;
    }
    double nearest = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            nearest = std::min(nearest, distanceToSegment(pa[i], pb[j], pb[(j + 1) % 4]));
            nearest = std::min(nearest, distanceToSegment(pb[i], pa[j], pa[(j + 1) % 4]));
        }
    }
    return nearest;
}

std::vector<Point> straightPolygon(const StraightBox& box) {
    auto at = [&](double along, double up) { return Point{along * box.c + up * box.s, along * box.s - up * box.c}; };
    const double a0 = box.along0 - box.left, a1 = box.along1 + box.right;
    const double u0 = box.up0 - box.bottom, u1 = box.up1 + box.top;
    return {at(a0, u1), at(a1, u1), at(a1, u0), at(a0, u0)};
}

// An arc text: the band around the seal's centre from the innermost to the
// outermost point of each character's cell, over the angles each covers,
// sampled every 2 degrees at most so that the polygon's chords stay within
// a hundredth of a pixel of the band.
std::vector<Point> arcPolygon(const TextPlace& text, Point centre, const std::vector<double>& margins) {
    struct Span {
        double from, to;     // angles, radians clockwise from the +x axis, unwrapped
        double inner, outer; // radii
    };
    std::vector<Span> spans;
    double previous = 0.0;
    bool first = true;
    for (std::size_t k = 0; k < text.characters.size(); ++k) {
        const CharacterPlace& character = text.characters[k];
        const std::array<Point, 4> corners = cellCorners(character, margins[k]);
        double middle = angleOf(character.centre.y - centre.y, character.centre.x - centre.x);
        if (!first) {
            while (middle - previous > kPi) middle -= 2 * kPi;
            while (middle - previous < -kPi) middle += 2 * kPi;
        }
        first = false;
        previous = middle;
        Span span{std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max(), 0.0};
        for (std::size_t i = 0; i < 4; ++i) {
            double angle = angleOf(corners[i].y - centre.y, corners[i].x - centre.x);
            while (angle - middle > kPi) angle -= 2 * kPi;
            while (angle - middle < -kPi) angle += 2 * kPi;
            span.from = std::min(span.from, angle);
            span.to = std::max(span.to, angle);
            span.outer = std::max(span.outer, distance(corners[i], centre));
            span.inner = std::min(span.inner, distanceToSegment(centre, corners[i], corners[(i + 1) % 4]));
        }
        spans.push_back(span);
    }
    // Whether the characters' tops face away from the centre (the upper
    // arc) or towards it (the lower one), and which way they read.
    const CharacterPlace& head = text.characters.front();
    const auto [s, c] = sineCosineDegrees(head.degrees);
    const bool topOutside = (head.centre.x - centre.x) * s - (head.centre.y - centre.y) * c > 0;
    const bool clockwise = topOutside;  // the upper arc reads clockwise, the lower anticlockwise

    double from = std::numeric_limits<double>::max(), to = -from;
    for (const Span& span : spans) from = std::min(from, span.from), to = std::max(to, span.to);
    // Corners at most 8 degrees apart; each holds the band of every
    // character that meets the steps on either side of it (between two
    // characters the wider of their bands), and the outer radius is pushed
    // out so that the chords between corners stay outside it.
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / (8.0 * kPi / 180.0))));
    const double step = (to - from) / steps;
    const double bulge = 1.0 / realism::sineCosine(step / 2).cosine;
    auto bandOver = [&](double low, double high, double& inner, double& outer) {
        for (const Span& span : spans) {
            if (span.to >= low && span.from <= high) inner = std::min(inner, span.inner), outer = std::max(outer, span.outer);
        }
    };
    auto point = [&](double angle, double radius) {
        const auto sc = realism::sineCosine(angle);
        return Point{centre.x + radius * sc.cosine, centre.y + radius * sc.sine};
    };
    std::vector<Point> top, bottom;
    for (int i = 0; i <= steps; ++i) {
        const double angle = from + step * i;
        double inner = std::numeric_limits<double>::max(), outer = 0.0;
        bandOver(angle - (i > 0 ? step : 0.0), angle + (i < steps ? step : 0.0), inner, outer);
        if (outer == 0.0) bandOver(from, to, inner, outer);
        outer *= bulge;
        top.push_back(point(angle, topOutside ? outer : inner));
        bottom.push_back(point(angle, topOutside ? inner : outer));
    }
    if (!clockwise) {
        std::reverse(top.begin(), top.end());
        std::reverse(bottom.begin(), bottom.end());
    }
    // The top in reading order, then the bottom back.
    std::vector<Point> polygon = top;
    polygon.insert(polygon.end(), bottom.rbegin(), bottom.rend());
    return polygon;
}

}  // namespace

std::array<Point, 4> cellCorners(const CharacterPlace& character, double margin) {
    // (Plain names, not a structured binding: clang 14 lets no lambda use one.)
    const realism::SineCosine turn = sineCosineDegrees(character.degrees);
    const double s = turn.sine, c = turn.cosine;
    const double a = character.width / 2 + margin, b = character.height / 2 + margin;
    // Along (c, s), up (s, -c).
    auto at = [&](double along, double up) {
        return Point{character.centre.x + along * c + up * s, character.centre.y + along * s - up * c};
    };
    return {at(-a, b), at(a, b), at(a, -b), at(-a, -b)};
}

bool contains(const std::vector<Point>& polygon, Point p) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

std::vector<TextLabel> labelTexts(const SealPlaces& places, double margin, const realism::Homography& sealToImage) {
    struct Placed {
        const TextPlace* text;
        bool curved;
        StraightBox box;
        std::vector<double> margins;  // an arc's, per character
    };
    std::vector<Placed> placed;
    for (const TextPlace& text : places.texts) {
        if (text.characters.empty()) continue;
        const double turn = text.characters.front().degrees;
        const bool curved = std::any_of(text.characters.begin(), text.characters.end(),
                                        [&](const CharacterPlace& c) { return std::fabs(c.degrees - turn) > 0.05; });
        placed.push_back({&text, curved, curved ? StraightBox{} : straightBox(text, margin), {}});
    }
    // An arc character's margin reaches at most half way to another text's
    // cells; a straight text's margins stop half way to the other texts.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        Placed& p = placed[i];
        if (p.curved) {
            for (const CharacterPlace& character : p.text->characters) {
                double m = margin;
                for (std::size_t j = 0; j < placed.size(); ++j) {
                    if (j == i) continue;
                    for (const CharacterPlace& other : placed[j].text->characters) {
                        m = std::min(m, cellDistance(character, other) / 2);
                    }
                }
                p.margins.push_back(m);
            }
            continue;
        }
        for (std::size_t j = 0; j < placed.size(); ++j) {
            if (j == i) continue;
            if (!placed[j].curved) {
                if (j > i) shareGap(p.box, placed[j].box);
                continue;
            }
            for (const CharacterPlace& other : placed[j].text->characters) {
                StraightBox cell = cellIn(p.box, other, margin);
                shareGap(p.box, cell, false);
            }
        }
    }
    std::vector<TextLabel> labels;
    for (const Placed& p : placed) {
        const TextPlace& text = *p.text;
        TextLabel label;
        label.field = text.field;
        label.curved = p.curved;
        label.polygon = sealToImage.map(p.curved ? arcPolygon(text, places.centre, p.margins) : straightPolygon(p.box));
        for (const CharacterPlace& character : text.characters) {
            label.transcription += character.text;
            CharacterLabel out;
            out.text = character.text;
            out.centre = sealToImage.map(character.centre);
            const std::array<Point, 4> corners = cellCorners(character, 0.0);
            for (std::size_t i = 0; i < 4; ++i) out.box[i] = sealToImage.map(corners[i]);
            // The baseline's direction on the image.
            const Point left = out.box[3], right = out.box[2];
            out.degrees = angleOf(right.y - left.y, right.x - left.x) * (180.0 / kPi);
            label.characters.push_back(out);
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

}  // namespace kelvarion::dataset
