#include "layout_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "cli_error.h"
#include "gbk_text.h"
#include "kelvarion.h"

namespace kelvarion::cli {

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kMinAspect = 0.7;   // --fit keeps width >= 0.7 of the height
// Bodies that reach into each other by up to one image pixel touch: that is
// not yet an overlap.
constexpr double kOverlapTolerance = 2;  // canvas pixels

struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }

using Quad = std::array<Vec, 4>;

// How far two convex quadrilaterals reach into each other: the least
// overlap of their projections on the edge normals of both; 0 when some
// normal separates them.
double depth(const Quad& a, const Quad& b) {
    double least = 1e300;
    for (const Quad* q : {&a, &b}) {
        for (int i = 0; i < 4; ++i) {
            const Vec p = (*q)[i], r = (*q)[(i + 1) % 4];
            const Vec normal{r.y - p.y, p.x - r.x};
            const double length = std::hypot(normal.x, normal.y);
            if (length == 0) continue;
            double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
            for (const Vec& v : a) {
                const double d = (v.x * normal.x + v.y * normal.y) / length;
                minA = std::min(minA, d);
                maxA = std::max(maxA, d);
            }
            for (const Vec& v : b) {
                const double d = (v.x * normal.x + v.y * normal.y) / length;
                minB = std::min(minB, d);
                maxB = std::max(maxB, d);
            }
            least = std::min(least, std::min(maxA - minB, maxB - minA));
            if (least <= 0) return 0;
        }
    }
    return least;
}

bool overlap(const Quad& a, const Quad& b) { return depth(a, b) > kOverlapTolerance; }

// One character of a text: its cell and its body.
struct Glyph {
    std::string character;
    Quad cell, body;
};

// The characters of a text and how wide each is: a GBK character of two
// bytes is full width (the character width), one of one byte half of it.
struct Character {
    std::string utf8;
    double widthFactor;
};

std::vector<Character> charactersOf(const std::string& text) {
    std::vector<Character> characters;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        characters.push_back({text.substr(i, n), n == 1 ? 0.5 : 1.0});
        i += n;
    }
    return characters;
}

// A box of `width` x `height` from `origin`, `across` and `along` unit
// vectors: s in [-width/2, width/2] across, t in [0, height] along.
Quad box(Vec origin, Vec across, Vec along, double width, double height, double insetAcross = 0,
         double insetTop = 0, double insetBottom = 0) {
    const double s = width / 2 * (1 - 2 * insetAcross);
    const double t0 = height * insetTop, t1 = height * (1 - insetBottom);
    return {origin + (-s) * across + t0 * along, origin + s * across + t0 * along, origin + s * across + t1 * along,
            origin + (-s) * across + t1 * along};
}

// A character is judged by its body: where the Chinese faces put the ink
// within the cell. An ideograph fills all but about a fourteenth of its
// width on either side and a twentieth of its height at the top and the
// bottom; a Latin letter or digit, half as wide, fills four fifths of its
// width and the middle three fifths of the cell's height (capitals and
// digits between the baseline and the cap height).
Glyph glyph(const Character& c, Vec origin, Vec across, Vec along, double width, double height) {
    const bool full = c.widthFactor == 1.0;
    const double across0 = full ? 0.075 : 0.1, top = full ? 0.05 : 0.2, bottom = full ? 0.05 : 0.2;
    // Along points from the reference edge into the cell: down from the top
    // for text hanging from an arc or a line, up from the bottom for text
    // standing on the lower arc; the insets are the same either way round.
    return {c.utf8, box(origin, across, along, width * c.widthFactor, height),
            box(origin, across, along, width * c.widthFactor, height, across0, top, bottom)};
}

// A seal in canvas pixels, as the library lays it out.
struct Layout {
    const SealDescription& seal;
    double scale;
    double W, H, cx, cy, B, gap, frame;
    bool inner;

    explicit Layout(const SealDescription& s) : seal(s), scale(s.dpi / 25.4) {
        W = px(kWidth);
        H = px(kHeight);
        cx = W / 2;
        cy = H / 2;
        B = px(kBorderWidth);
        gap = px(kInnerBorderGap);
        inner = B != 0 && s.measurement(kInnerBorderGap) != 0;
        frame = B == 0 ? 0 : inner ? 2 * B + gap : B;
    }

    // The library's conversion: truncated image pixels, doubled.
    double px(std::size_t field) const { return 2 * std::trunc(seal.measurement(field) * scale); }
    double mm(std::size_t field) const { return seal.measurement(field); }

    // Round seals: the ellipse on which text1's tops stand.
    double arcRadiusX() const { return cx - B - px(kText1Offset) - (inner ? B + gap : 0); }
    double arcRadiusY() const { return cy - B - px(kText1Offset) - (inner ? B + gap : 0); }

    // Where the library puts the character at angle theta of an arc.
    Vec arcPoint(double theta, double ax, double ay, bool upper) const {
        const double t = std::tan(theta);
        const double a2 = ax * ax, b2 = ay * ay;
        const double x2 = 1 / (1 / (t * t * b2) + 1 / a2);
        const double dx = std::trunc(std::sqrt(x2));
        const double x = theta >= 0 ? cx + dx : cx - dx;
        const double dy = std::trunc(std::sqrt(std::max(0.0, (1 - x2 / a2) * b2)));
        const bool inside = -1.570796326794895 < theta && theta < 1.570796326794895;
        const double y = (upper == inside) ? cy - dy : cy + dy;
        return {x, y};
    }

    // An arc text: text1 hangs from the upper arc (cells' tops on it), text3
    // stands on the lower one (cells' bottoms on it).
    std::vector<Glyph> arcGlyphs(const std::string& text, double angleDegrees, double ax, double ay, double width,
                                 double height, bool upper) const {
        std::vector<Glyph> glyphs;
        const std::vector<Character> characters = charactersOf(text);
        if (characters.empty()) return glyphs;
        const double total = angleDegrees * 0.017453292519943278;
        const double step = total / static_cast<double>(characters.size());
        double theta = -(total - step) / 2;
        for (const Character& c : characters) {
            const Vec at = arcPoint(theta, ax, ay, upper);
            const double sn = std::sin(theta), cs = std::cos(theta);
            if (upper) {
                glyphs.push_back(glyph(c, at, {cs, sn}, {-sn, cs}, width, height));
            } else {
                glyphs.push_back(glyph(c, at, {cs, -sn}, {-sn, -cs}, width, height));
            }
            theta += step;
        }
        return glyphs;
    }

    // A straight line of text centred on cx with its top at `top`.
    std::vector<Glyph> lineGlyphs(const std::string& text, double top, double width, double height) const {
        std::vector<Glyph> glyphs;
        const std::vector<Character> characters = charactersOf(text);
        double total = 0;
        for (const Character& c : characters) total += width * c.widthFactor;
        double left = cx - total / 2;
        for (const Character& c : characters) {
            const double w = width * c.widthFactor;
            glyphs.push_back(glyph(c, {left + w / 2, top}, {1, 0}, {0, 1}, width, height));
            left += w;
        }
        return glyphs;
    }

    // A column of text centred on x, from `top` down.
    std::vector<Glyph> columnGlyphs(const std::string& text, double x, double top, double width,
                                    double height) const {
        std::vector<Glyph> glyphs;
        double y = top;
        for (const Character& c : charactersOf(text)) {
            glyphs.push_back(glyph(c, {x, y}, {1, 0}, {0, 1}, width, height));
            y += height;
        }
        return glyphs;
    }
};

// A text as the check sees it.
struct TextLayout {
    std::string name;  // "text1"
    std::vector<Glyph> glyphs;
    bool arc = false;
    std::string fields;  // what to change, for messages
};

// Whether a point lies inside the seal's outline, or inside the inner edge
// of its border (`inset` = the border's thickness).
class Outline {
public:
    explicit Outline(const Layout& l) : l_(l) {
        const double W = l.W, H = l.H;
        switch (l.seal.shape) {
        case KELVARION_SEAL_ROUND:
            break;
        case KELVARION_SEAL_TRIANGLE:
            polygon_ = {Vec{0, 0}, Vec{W, 0}, Vec{l.cx, H}};
            break;
        case KELVARION_SEAL_DIAMOND:
            polygon_ = {Vec{0, l.cy}, Vec{l.cx, 0}, Vec{W, l.cy}, Vec{l.cx, H}};
            break;
        default:
            polygon_ = {Vec{0, 0}, Vec{W, 0}, Vec{W, H}, Vec{0, H}};
            break;
        }
    }

    bool inside(Vec p, double inset) const {
        if (polygon_.empty()) {
            const double ax = l_.cx - inset, ay = l_.cy - inset;
            if (ax <= 0 || ay <= 0) return false;
            const double dx = (p.x - l_.cx) / ax, dy = (p.y - l_.cy) / ay;
            return dx * dx + dy * dy <= 1 + 1e-9;
        }
        // Clockwise on the screen (y down): inside is right of every edge,
        // at least `inset` from it.
        for (std::size_t i = 0; i < polygon_.size(); ++i) {
            const Vec a = polygon_[i], b = polygon_[(i + 1) % polygon_.size()];
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double distance = ((p.y - a.y) * ex - (p.x - a.x) * ey) / std::hypot(ex, ey);
            if (distance < inset - 1e-9) return false;
        }
        return true;
    }

private:
    const Layout& l_;
    std::vector<Vec> polygon_;
};

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

std::string ordinal(std::size_t index) { return std::to_string(index + 1); }

std::vector<TextLayout> layTexts(const Layout& l) {
    const SealDescription& s = l.seal;
    std::vector<TextLayout> texts;
    const double w1 = l.px(kText1CharWidth), h1 = l.px(kText1CharHeight);
    const double w2 = l.px(kText2CharWidth), h2 = l.px(kText2CharHeight);
    const double w3 = l.px(kText3CharWidth), h3 = l.px(kText3CharHeight);
    const double o1 = l.px(kText1Offset), o2 = l.px(kText2Offset), o3 = l.px(kText3Offset);
    const double bh = l.px(kBarHeight), bo = l.px(kBarOffset);
    switch (s.shape) {
    case KELVARION_SEAL_ROUND: {
        const double rx = l.arcRadiusX(), ry = l.arcRadiusY();
        const double emblem = l.px(kEmblemSize);
        if (rx > 0 && ry > 0) {
            texts.push_back({"text1", l.arcGlyphs(s.text1, l.mm(kText1ArcAngle), rx, ry, w1, h1, true), true,
                             "text1ArcAngle, text1CharWidth"});
        }
        texts.push_back({"text2", l.lineGlyphs(s.text2, l.cy + emblem / 2 + o2, w2, h2), false,
                         "text2CharWidth, text2Offset"});
        if (l.mm(kText3ArcAngle) == 0) {
            texts.push_back({"text3", l.lineGlyphs(s.text3, l.cy + emblem / 2 + o2 + h2 + o3, w3, h3), false,
                             "text3CharWidth, text3Offset"});
        } else if (rx + o1 - o3 > 0 && ry + o1 - o3 > 0) {
            texts.push_back({"text3",
                             l.arcGlyphs(s.text3, l.mm(kText3ArcAngle), rx + o1 - o3, ry + o1 - o3, w3, h3, false),
                             true, "text3ArcAngle, text3CharWidth"});
        }
        break;
    }
    case KELVARION_SEAL_TRIANGLE: {
        const double top = l.frame, t = std::floor(l.H / 3);
        texts.push_back({"text1", l.lineGlyphs(s.text1, top + o1, w1, h1), false, "text1CharWidth, text1Offset"});
        texts.push_back({"text2", l.lineGlyphs(s.text2, t + bh / 2 + bo + o2, w2, h2), false,
                         "text2CharWidth, text2Offset"});
        texts.push_back({"text3", l.columnGlyphs(s.text3, l.cx, t + bh / 2 + bo + o2 + h2 + o3, w3, h3), false,
                         "text3CharHeight, text3Offset"});
        break;
    }
    case KELVARION_SEAL_DIAMOND:
        texts.push_back({"text1", l.lineGlyphs(s.text1, l.cy - bh / 2 + bo - h1 + o1, w1, h1), false,
                         "text1CharWidth, text1Offset"});
        texts.push_back({"text2", l.lineGlyphs(s.text2, l.cy + bh / 2 + bo + o2, w2, h2), false,
                         "text2CharWidth, text2Offset"});
        break;
    case KELVARION_SEAL_RECTANGLE_ONE_LINE:
        texts.push_back({"text1", l.lineGlyphs(s.text1, l.cy - h1 / 2 + o1, w1, h1), false,
                         "text1CharWidth, text1CharHeight"});
        break;
    case KELVARION_SEAL_RECTANGLE_TWO_LINES:
        texts.push_back({"text1", l.lineGlyphs(s.text1, l.cy - h1 + o1, w1, h1), false, "text1CharWidth, text1Offset"});
        texts.push_back({"text2", l.lineGlyphs(s.text2, l.cy + o1 + o2, w2, h2), false, "text2CharWidth, text2Offset"});
        break;
    case KELVARION_SEAL_RECTANGLE_TWO_COLUMNS: {
        const double x1 = l.cx + w1 / 2 + o1;
        const auto units = [](const std::string& text) { return static_cast<double>(charactersOf(text).size()); };
        texts.push_back({"text1", l.columnGlyphs(s.text1, x1, l.cy - units(s.text1) * h1 / 2, w1, h1), false,
                         "text1CharHeight, text1Offset"});
        texts.push_back({"text2",
                         l.columnGlyphs(s.text2, x1 - h1 / 2 - w2 / 2 + o2, l.cy - units(s.text2) * h2 / 2, w2, h2),
                         false, "text2CharHeight, text2Offset"});
        break;
    }
    case KELVARION_SEAL_RECTANGLE_THREE_LINES:
        texts.push_back({"text1", l.lineGlyphs(s.text1, l.cy - h2 / 2 - h1 + o1, w1, h1), false,
                         "text1CharWidth, text1Offset"});
        texts.push_back({"text2", l.lineGlyphs(s.text2, l.cy - h2 / 2 + o1 + o2, w2, h2), false,
                         "text2CharWidth, text2Offset"});
        texts.push_back({"text3", l.lineGlyphs(s.text3, l.cy + h2 / 2 + o1 + o2 + o3, w3, h3), false,
                         "text3CharWidth, text3Offset"});
        break;
    }
    return texts;
}

// A space takes its place on the arc but puts no ink anywhere.
bool blank(const Glyph& g) { return g.character == " " || g.character == "\u3000"; }

// Pairs of characters of one text whose bodies (or cells) overlap.
std::size_t overlappingPairs(const std::vector<Glyph>& glyphs, bool cells, std::size_t* first = nullptr) {
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (blank(glyphs[i])) continue;
        for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
            if (blank(glyphs[j])) continue;
            if (overlap(cells ? glyphs[i].cell : glyphs[i].body, cells ? glyphs[j].cell : glyphs[j].body)) {
                if (pairs == 0 && first != nullptr) *first = i * glyphs.size() + j;
                ++pairs;
            }
        }
    }
    return pairs;
}

}  // namespace

std::vector<std::string> checkLayout(const SealDescription& seal) {
    std::vector<std::string> problems;
    const Layout l(seal);
    const Outline outline(l);
    const double quarter = std::min(seal.measurement(kWidth), seal.measurement(kHeight)) / 4;
    if (seal.measurement(kBorderWidth) > quarter) {
        problems.push_back("the border (borderWidth " + formatNumber(seal.measurement(kBorderWidth)) +
                           " mm) is wider than a quarter of the seal (" + formatNumber(quarter) +
                           " mm): it fills the seal");
    }
    if (seal.shape == KELVARION_SEAL_ROUND) {
        if (!seal.emblem.empty() && seal.measurement(kEmblemSize) > 0) {
            const double half = l.px(kEmblemSize) / 2;
            bool fits = true;
            for (const Vec corner : {Vec{l.cx - half, l.cy - half}, Vec{l.cx + half, l.cy - half},
                                     Vec{l.cx + half, l.cy + half}, Vec{l.cx - half, l.cy + half}}) {
                fits = fits && outline.inside(corner, l.frame);
            }
            if (!fits) {
                problems.push_back("the emblem (emblemSize " + formatNumber(seal.measurement(kEmblemSize)) +
                                   " mm) is larger than the space inside the border");
            }
        }
        if (!seal.text1.empty() && (l.arcRadiusX() <= 0 || l.arcRadiusY() <= 0)) {
            problems.push_back("text1 lies outside the seal: text1Offset " +
                               formatNumber(seal.measurement(kText1Offset)) +
                               " mm leaves its arc no room inside the border");
        }
    }

    const std::vector<TextLayout> texts = layTexts(l);
    for (const TextLayout& text : texts) {
        if (text.glyphs.empty()) continue;
        std::optional<std::size_t> outside, intoBorder;
        for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
            if (blank(text.glyphs[i])) continue;
            for (const Vec& corner : text.glyphs[i].body) {
                if (!outline.inside(corner, 0)) {
                    if (!outside) outside = i;
                } else if (l.frame > 0 && !outline.inside(corner, l.frame)) {
                    if (!intoBorder) intoBorder = i;
                }
            }
        }
        if (outside) {
            problems.push_back(text.name + " runs outside the seal at character " + ordinal(*outside) + " (" +
                               quoted(text.glyphs[*outside].character) + "): change " + text.fields +
                               " or the seal's size");
        } else if (intoBorder) {
            problems.push_back(text.name + " runs into the border at character " + ordinal(*intoBorder) + " (" +
                               quoted(text.glyphs[*intoBorder].character) + "): change " + text.fields +
                               (text.arc ? ", its offset, or use --fit" : ""));
        }
        if (text.arc) {
            std::size_t first = 0;
            const std::size_t pairs = overlappingPairs(text.glyphs, false, &first);
            if (pairs > 0) {
                const std::size_t i = first / text.glyphs.size(), j = first % text.glyphs.size();
                problems.push_back(text.name + ": " + std::to_string(pairs) +
                                   (pairs == 1 ? " pair" : " pairs") + " of characters overlap (the first: " +
                                   quoted(text.glyphs[i].character) + " and " + quoted(text.glyphs[j].character) +
                                   "): give it a wider arc or narrower characters (" + text.fields + "), or use --fit");
            }
        }
    }
    // One text over another.
    for (std::size_t a = 0; a < texts.size(); ++a) {
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            bool found = false;
            for (const Glyph& ga : texts[a].glyphs) {
                for (const Glyph& gb : texts[b].glyphs) {
                    if (!found && !blank(ga) && !blank(gb) && overlap(ga.body, gb.body)) found = true;
                }
            }
            if (found) problems.push_back(texts[a].name + " and " + texts[b].name + " overlap");
        }
    }
    return problems;
}

namespace {

// The fitting of one arc text: the arc and width that keep its cells apart.
struct ArcFit {
    double angle;   // degrees
    double width;   // mm
    double height;  // mm
};

bool cellsApart(SealDescription& seal, bool text1, const ArcFit& fit) {
    const std::size_t angle = text1 ? kText1ArcAngle : kText3ArcAngle;
    const std::size_t width = text1 ? kText1CharWidth : kText3CharWidth;
    const std::size_t height = text1 ? kText1CharHeight : kText3CharHeight;
    seal.measurement(angle) = fit.angle;
    seal.measurement(width) = fit.width;
    seal.measurement(height) = fit.height;
    const Layout l(seal);
    const double rx = l.arcRadiusX(), ry = l.arcRadiusY();
    const double o1 = l.px(kText1Offset), o3 = l.px(kText3Offset);
    const std::vector<Glyph> glyphs =
        text1 ? l.arcGlyphs(seal.text1, fit.angle, rx, ry, l.px(width), l.px(height), true)
              : l.arcGlyphs(seal.text3, fit.angle, rx + o1 - o3, ry + o1 - o3, l.px(width), l.px(height), false);
    return overlappingPairs(glyphs, true) == 0;
}

// Largest value in [low, high] for which `ok` holds, `ok` being true at low
// and false above some point (bisection to a hundredth).
template <typename Ok>
double largest(double low, double high, Ok ok) {
    if (ok(high)) return high;
    for (int i = 0; i < 40 && high - low > 0.005; ++i) {
        const double middle = (low + high) / 2;
        (ok(middle) ? low : high) = middle;
    }
    return low;
}

template <typename Ok>
double smallest(double low, double high, Ok ok) {
    if (ok(low)) return low;
    for (int i = 0; i < 40 && high - low > 0.05; ++i) {
        const double middle = (low + high) / 2;
        (ok(middle) ? high : low) = middle;
    }
    return high;
}

// Design width and height stay while the characters fit at them: the arc
// grows with the name, one character's natural angle at a time, up to
// `maxAngle`; past that the characters narrow, and below half their height
// they shorten as well.
void fitOne(SealDescription& seal, bool text1, double maxAngle) {
    const std::string& text = text1 ? seal.text1 : seal.text3;
    const std::size_t count = charactersOf(text).size();
    if (count == 0) return;
    const double width0 = seal.measurement(text1 ? kText1CharWidth : kText3CharWidth);
    const double height0 = seal.measurement(text1 ? kText1CharHeight : kText3CharHeight);
    if (width0 <= 0 || height0 <= 0) return;
    SealDescription trial = seal;
    ArcFit fit{maxAngle, width0, height0};
    if (count == 1 || cellsApart(trial, text1, fit)) {
        // The narrowest arc at which the design characters stand apart.
        fit.angle = count == 1 ? std::min(maxAngle, 30.0)
                               : smallest(1, maxAngle, [&](double a) { return cellsApart(trial, text1, {a, width0, height0}); });
    } else {
        const double minWidth = kMinAspect * height0;
        fit.width = largest(std::min(minWidth, width0), width0,
                            [&](double w) { return cellsApart(trial, text1, {maxAngle, w, height0}); });
        if (!cellsApart(trial, text1, fit)) {
            // Too long for readable characters of this height.
            fit.height = largest(0.05 * height0, height0, [&](double h) {
                return cellsApart(trial, text1, {maxAngle, std::min(width0, kMinAspect * h), h});
            });
            fit.width = std::min(width0, kMinAspect * fit.height);
        }
    }
    // Rounded to what a person would write, towards more room.
    seal.measurement(text1 ? kText1ArcAngle : kText3ArcAngle) = std::min(maxAngle, std::ceil(fit.angle * 10) / 10);
    seal.measurement(text1 ? kText1CharWidth : kText3CharWidth) = std::floor(fit.width * 100) / 100;
    seal.measurement(text1 ? kText1CharHeight : kText3CharHeight) = std::floor(fit.height * 100) / 100;
}

// The widest arc (up to `cap`) over which text1, at its design size, keeps
// clear of the other texts: straight lines under the emblem reach out
// towards the lower ends of a wide arc.
double freeUpperArc(const SealDescription& seal, double cap) {
    const auto clear = [&](double angle) {
        SealDescription trial = seal;
        trial.measurement(kText1ArcAngle) = angle;
        const Layout l(trial);
        const std::vector<TextLayout> texts = layTexts(l);
        const auto upper = std::find_if(texts.begin(), texts.end(), [](const TextLayout& t) { return t.name == "text1"; });
        if (upper == texts.end()) return true;
        for (const TextLayout& other : texts) {
            if (other.name == "text1") continue;
            for (const Glyph& a : upper->glyphs) {
                for (const Glyph& b : other.glyphs) {
                    if (!blank(b) && overlap(a.cell, b.body)) return false;
                }
            }
        }
        return true;
    };
    return largest(std::min(90.0, cap), cap, clear);
}

}  // namespace

void fitArcTexts(SealDescription& seal) {
    if (seal.shape != KELVARION_SEAL_ROUND) return;
    // The lower text first, over at most 150 degrees; the name then has
    // what is left, less 20 degrees clear on either side, at most 300, and
    // no more than keeps it off the straight texts.
    constexpr double kMaxLowerArc = 150, kMaxUpperArc = 300, kClear = 20;
    const bool lowerArc = !seal.text3.empty() && seal.measurement(kText3ArcAngle) != 0;
    if (lowerArc) fitOne(seal, false, kMaxLowerArc);
    const double lower = lowerArc ? seal.measurement(kText3ArcAngle) : 0;
    fitOne(seal, true, freeUpperArc(seal, std::min(kMaxUpperArc, 360 - lower - 2 * kClear)));
}

}  // namespace kelvarion::cli
