#include "dataset/labels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "realism/exact_math.h"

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

// A straight text (every character turned alike): the box around its cells
// in the characters' own axes.
std::vector<Point> straightPolygon(const TextPlace& text, double margin) {
    const auto [s, c] = sineCosineDegrees(text.characters.front().degrees);
    // Along the reading direction (c, s) and up (s, -c).
    double along0 = std::numeric_limits<double>::max(), along1 = -along0, up0 = along0, up1 = -along0;
    for (const CharacterPlace& character : text.characters) {
        for (const Point& p : cellCorners(character, margin)) {
            const double along = p.x * c + p.y * s, up = p.x * s - p.y * c;
            along0 = std::min(along0, along), along1 = std::max(along1, along);
            up0 = std::min(up0, up), up1 = std::max(up1, up);
        }
    }
    auto at = [&](double along, double up) { return Point{along * c + up * s, along * s - up * c}; };
    return {at(along0, up1), at(along1, up1), at(along1, up0), at(along0, up0)};
}

// An arc text: the band around the seal's centre from the innermost to the
// outermost point of each character's cell, over the angles each covers,
// sampled every 2 degrees at most so that the polygon's chords stay within
// a hundredth of a pixel of the band.
std::vector<Point> arcPolygon(const TextPlace& text, Point centre, double margin) {
    struct Span {
        double from, to;     // angles, radians clockwise from the +x axis, unwrapped
        double inner, outer; // radii
    };
    std::vector<Span> spans;
    double previous = 0.0;
    bool first = true;
    for (const CharacterPlace& character : text.characters) {
        const std::array<Point, 4> corners = cellCorners(character, margin);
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
    std::vector<double> angles;
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / (2.0 * kPi / 180.0))));
    for (int i = 0; i <= steps; ++i) angles.push_back(from + (to - from) * i / steps);
    for (const Span& span : spans) angles.push_back(span.from), angles.push_back(span.to);
    std::sort(angles.begin(), angles.end());
    angles.erase(std::unique(angles.begin(), angles.end()), angles.end());

    // At each angle the band of the characters covering it; between two
    // characters the wider of their bands.
    auto band = [&](double angle, double& inner, double& outer) {
        inner = std::numeric_limits<double>::max(), outer = 0.0;
        for (const Span& span : spans) {
            if (angle >= span.from - 1e-12 && angle <= span.to + 1e-12) {
                inner = std::min(inner, span.inner), outer = std::max(outer, span.outer);
            }
        }
        if (outer > 0) return;
        const Span* before = nullptr;
        const Span* after = nullptr;
        for (const Span& span : spans) {
            if (span.to < angle && (!before || span.to > before->to)) before = &span;
            if (span.from > angle && (!after || span.from < after->from)) after = &span;
        }
        for (const Span* span : {before, after}) {
            if (span) inner = std::min(inner, span->inner), outer = std::max(outer, span->outer);
        }
    };
    auto point = [&](double angle, double radius) {
        const auto sc = realism::sineCosine(angle);
        return Point{centre.x + radius * sc.cosine, centre.y + radius * sc.sine};
    };
    std::vector<Point> top, bottom;
    for (double angle : angles) {
        double inner, outer;
        band(angle, inner, outer);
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
    const auto [s, c] = sineCosineDegrees(character.degrees);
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
    std::vector<TextLabel> labels;
    for (const TextPlace& text : places.texts) {
        if (text.characters.empty()) continue;
        TextLabel label;
        label.field = text.field;
        const double turn = text.characters.front().degrees;
        label.curved = std::any_of(text.characters.begin(), text.characters.end(),
                                   [&](const CharacterPlace& c) { return std::fabs(c.degrees - turn) > 0.05; });
        const std::vector<Point> polygon =
            label.curved ? arcPolygon(text, places.centre, margin) : straightPolygon(text, margin);
        label.polygon = sealToImage.map(polygon);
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
