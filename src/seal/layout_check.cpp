#include "seal/layout_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/utf8.h"
#include "parameters/convert_text.h"
#include "seal/layout.h"

namespace kelvarion::seal {

namespace {

constexpr double kMinAspect = 0.7;       // fit keeps width >= 0.7 of the height
constexpr double kOverlapTolerance = 2;  // canvas pixels: one image pixel

struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }

using Quad = std::array<Vec, 4>;

// How far two convex quadrilaterals reach into each other: the least
// overlap of their projections on the edge normals of both; 0 when some
// normal separates them. Quadrilaterals of no extent (the characters of a
// text of no size) have no edge to project on and reach no depth.
double depth(const Quad& a, const Quad& b) {
    bool projected = false;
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
            projected = true;
            least = std::min(least, std::min(maxA - minB, maxB - minA));
            if (least <= 0) return 0;
        }
    }
    return projected ? least : 0;
}

bool overlap(double reach) { return reach > kOverlapTolerance; }

// A box of `width` x `height` from `origin`, `across` and `along` unit
// vectors: s in [-width/2, width/2] across, t in [0, height] along.
Quad box(Vec origin, Vec across, Vec along, double width, double height, double insetAcross = 0, double insetTop = 0,
         double insetBottom = 0) {
    const double s = width / 2 * (1 - 2 * insetAcross);
    const double t0 = height * insetTop, t1 = height * (1 - insetBottom);
    return {origin + (-s) * across + t0 * along, origin + s * across + t0 * along, origin + s * across + t1 * along,
            origin + (-s) * across + t1 * along};
}

// One character as the check sees it: its cell and its body.
struct Glyph {
    std::u16string_view units;
    Quad cell, body;
};

bool blank(const Glyph& g) { return g.units == u" " || g.units == u"\u3000"; }

// A text as the check sees it.
struct CheckedText {
    int number = 0;
    std::string name;  // "text1"
    std::vector<Glyph> glyphs;
    bool arc = false;
    std::string fields;  // what to change
};

// The cell and body of each character: along points from the reference
// edge into the cell (down from the top of a hanging character, up from
// the bottom of a standing one), across along its baseline.
std::vector<Glyph> glyphsOf(const TextPlace& t) {
    std::vector<Glyph> glyphs;
    for (const CharacterPlace& c : t.characters) {
        const double sn = std::sin(c.angle), cs = std::cos(c.angle);
        const Vec across{cs, sn};
        const Vec along = t.standing ? Vec{sn, -cs} : Vec{-sn, cs};
        const Vec origin{c.x, c.y};
        const double insetAcross = c.narrow ? 0.1 : 0.075, insetEnds = c.narrow ? 0.2 : 0.05;
        glyphs.push_back({t.content.substr(c.unitOffset, c.unitCount),
                          box(origin, across, along, c.advance, t.charHeight),
                          box(origin, across, along, c.advance, t.charHeight, insetAcross, insetEnds, insetEnds)});
    }
    return glyphs;
}

std::string textName(int number) { return number == kSequenceText ? "the sequence number" : "text" + std::to_string(number); }

// The measurements to change for a text of a shape, for messages.
std::string fieldsFor(int32_t shape, const TextPlace& t) {
    if (t.text == kSequenceText) return "sequenceCharWidth, sequenceOffset";
    const std::string n = "text" + std::to_string(t.text);
    if (t.run == TextRun::Arc) return n + "ArcAngle, " + n + "CharWidth";
    if (t.run == TextRun::Column) return n + "CharHeight, " + n + "Offset";
    if (shape == static_cast<int32_t>(SealShape::RectangleOneLine)) return n + "CharWidth, " + n + "CharHeight";
    return n + "CharWidth, " + n + "Offset";
}

// Whether a point lies inside the seal's outline, at least `inset` from
// its edge (an ellipse shrunk by `inset` on each radius).
bool inside(const SealOutline& o, Vec p, double inset) {
    if (o.ellipse) {
        const double ax = o.radiusX - inset, ay = o.radiusY - inset;
        if (ax <= 0 || ay <= 0) return false;
        const double dx = (p.x - o.centreX) / ax, dy = (p.y - o.centreY) / ay;
        return dx * dx + dy * dy <= 1 + 1e-9;
    }
    // Clockwise on the screen (y down): inside is right of every edge, at
    // least `inset` from it.
    for (std::size_t i = 0; i < o.cornerCount; ++i) {
        const Vec a{o.corners[2 * i], o.corners[2 * i + 1]};
        const std::size_t j = (i + 1) % o.cornerCount;
        const Vec b{o.corners[2 * j], o.corners[2 * j + 1]};
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double distance = ((p.y - a.y) * ex - (p.x - a.x) * ey) / std::hypot(ex, ey);
        if (distance < inset - 1e-9) return false;
    }
    return true;
}

// How far inside the outline a point lies (negative: outside), the largest
// inset for which it is still inside, to a hundredth of a pixel.
double depthInside(const SealOutline& o, Vec p) {
    double low = -std::max({o.radiusX, o.radiusY, 1.0}) * 4, high = std::max({o.radiusX, o.radiusY, 1.0});
    if (!o.ellipse) {
        low = -1e6;
        high = 1e6;
    }
    if (!inside(o, p, low)) return low;
    for (int i = 0; i < 80 && high - low > 0.01; ++i) {
        const double middle = (low + high) / 2;
        (inside(o, p, middle) ? low : high) = middle;
    }
    return low;
}

// "北" for messages; a control character by its number.
std::string shown(std::u16string_view units) {
    if (units.size() == 1 && (units[0] < 0x20 || units[0] == 0x7F)) {
        char text[16];
        std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(units[0]));
        return text;
    }
    return utf8::fromUtf16(units);
}

std::string quoted(std::u16string_view units) { return "\"" + shown(units) + "\""; }

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

struct Checker {
    const SealGeometry& g;
    int32_t shape;
    double millimetresPerPixel;  // canvas pixels to mm

    double mm(double canvasPixels) const { return canvasPixels * millimetresPerPixel; }

    // The texts the check looks at: an arc with no room is left to its own
    // finding.
    std::vector<CheckedText> texts(const std::vector<TextPlace>& placed) const {
        std::vector<CheckedText> checked;
        for (const TextPlace& t : placed) {
            if (t.run == TextRun::Arc && (t.radiusX <= 0 || t.radiusY <= 0)) continue;
            checked.push_back({t.text, textName(t.text), glyphsOf(t), t.run == TextRun::Arc, fieldsFor(shape, t)});
        }
        return checked;
    }
};

// Pairs of characters of one text whose bodies (or cells) overlap, the
// first of them and how far the deepest reach.
struct Pairs {
    std::size_t count = 0;
    std::size_t first = 0, second = 0;
    double deepest = 0;
};

Pairs overlappingPairs(const std::vector<Glyph>& glyphs, bool cells) {
    Pairs pairs;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (blank(glyphs[i])) continue;
        for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
            if (blank(glyphs[j])) continue;
            const double reach = cells ? depth(glyphs[i].cell, glyphs[j].cell) : depth(glyphs[i].body, glyphs[j].body);
            if (!overlap(reach)) continue;
            if (pairs.count == 0) {
                pairs.first = i;
                pairs.second = j;
            }
            ++pairs.count;
            pairs.deepest = std::max(pairs.deepest, reach);
        }
    }
    return pairs;
}

Finding finding(FindingKind kind) {
    Finding f;
    f.kind = kind;
    return f;
}

}  // namespace

std::vector<Finding> checkLayout(const SealGeometry& g, int32_t shape, bool emblem) {
    const SealParameters& p = *g.parameters;
    const Checker checker{g, shape, 25.4 / p.dpi / 2};
    const SealLayout layout = layOutSeal(g, shape);
    const SealOutline& outline = layout.outline;
    std::vector<Finding> findings;

    // (The block is packed: its doubles are read by value, never bound to
    // a reference.)
    const double width = p.width, height = p.height;
    const double quarter = std::min(width, height) / 4;
    if (p.borderWidth > quarter) {
        Finding f = finding(FindingKind::BorderTooWide);
        f.millimetres = p.borderWidth - quarter;
        f.fields = "borderWidth";
        f.message = "the border (borderWidth " + number(p.borderWidth) + " mm) is wider than a quarter of the seal (" +
                    number(quarter) + " mm): it fills the seal";
        findings.push_back(f);
    }
    if (shape == static_cast<int32_t>(SealShape::Round)) {
        if (emblem && p.emblemSize > 0) {
            const double half = layout.emblemSide / 2.0;
            bool fits = true;
            for (const Vec corner : {Vec{outline.centreX - half, outline.centreY - half},
                                     Vec{outline.centreX + half, outline.centreY - half},
                                     Vec{outline.centreX + half, outline.centreY + half},
                                     Vec{outline.centreX - half, outline.centreY + half}}) {
                fits = fits && inside(outline, corner, outline.border);
            }
            if (!fits) {
                // The largest square about the centre inside the border's
                // inner edge: its corner on the ellipse.
                const double ax = outline.radiusX - outline.border, ay = outline.radiusY - outline.border;
                const double largest = ax > 0 && ay > 0 ? 2 / std::sqrt(1 / (ax * ax) + 1 / (ay * ay)) : 0;
                Finding f = finding(FindingKind::EmblemTooLarge);
                f.millimetres = p.emblemSize - checker.mm(largest);
                f.fields = "emblemSize";
                f.message = "the emblem (emblemSize " + number(p.emblemSize) +
                            " mm) is larger than the space inside the border";
                findings.push_back(f);
            }
        }
        for (const TextPlace& t : layout.texts) {
            if (t.run != TextRun::Arc || t.content.empty() || (t.radiusX > 0 && t.radiusY > 0)) continue;
            Finding f = finding(FindingKind::ArcWithoutRoom);
            f.text = t.text;
            f.millimetres = checker.mm(-std::min(t.radiusX, t.radiusY));
            const std::string offset = "text" + std::to_string(t.text) + "Offset";
            const double value = t.text == 1 ? p.text1Offset : p.text3Offset;
            f.fields = offset;
            f.message = textName(t.text) + " lies outside the seal: " + offset + " " + number(value) +
                        " mm leaves its arc no room inside the border";
            findings.push_back(f);
        }
    }

    const std::vector<CheckedText> texts = checker.texts(layout.texts);
    for (const CheckedText& text : texts) {
        if (text.glyphs.empty()) continue;
        std::optional<std::size_t> outside, intoBorder;
        double farthest = 0, deepest = 0;
        for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
            if (blank(text.glyphs[i])) continue;
            for (const Vec& corner : text.glyphs[i].body) {
                if (!inside(outline, corner, 0)) {
                    if (!outside) outside = i;
                    farthest = std::max(farthest, -depthInside(outline, corner));
                } else if (outline.border > 0 && !inside(outline, corner, outline.border)) {
                    if (!intoBorder) intoBorder = i;
                    deepest = std::max(deepest, outline.border - depthInside(outline, corner));
                }
            }
        }
        if (outside) {
            Finding f = finding(FindingKind::OutsideSeal);
            f.text = text.number;
            f.character = *outside;
            f.millimetres = checker.mm(farthest);
            f.fields = text.fields;
            f.message = text.name + " runs outside the seal at character " + std::to_string(*outside + 1) + " (" +
                        quoted(text.glyphs[*outside].units) + "): change " + text.fields + " or the seal's size";
            findings.push_back(f);
        } else if (intoBorder) {
            Finding f = finding(FindingKind::IntoBorder);
            f.text = text.number;
            f.character = *intoBorder;
            f.millimetres = checker.mm(deepest);
            f.fitHelps = text.arc;
            f.fields = text.fields;
            f.message = text.name + " runs into the border at character " + std::to_string(*intoBorder + 1) + " (" +
                        quoted(text.glyphs[*intoBorder].units) + "): change " + text.fields +
                        (text.arc ? ", its offset" : "");
            findings.push_back(f);
        }
        if (text.arc) {
            const Pairs pairs = overlappingPairs(text.glyphs, false);
            if (pairs.count > 0) {
                Finding f = finding(FindingKind::CharactersOverlap);
                f.text = text.number;
                f.character = pairs.first;
                f.otherCharacter = pairs.second;
                f.pairs = pairs.count;
                f.millimetres = checker.mm(pairs.deepest);
                f.fitHelps = true;
                f.fields = text.fields;
                f.message = text.name + ": " + std::to_string(pairs.count) + (pairs.count == 1 ? " pair" : " pairs") +
                            " of characters overlap (the first: " + quoted(text.glyphs[pairs.first].units) + " and " +
                            quoted(text.glyphs[pairs.second].units) + "): give it a wider arc or narrower characters (" +
                            text.fields + ")";
                findings.push_back(f);
            }
        }
    }
    // One text over another.
    for (std::size_t a = 0; a < texts.size(); ++a) {
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            double reach = 0;
            for (const Glyph& ga : texts[a].glyphs) {
                for (const Glyph& gb : texts[b].glyphs) {
                    if (!blank(ga) && !blank(gb)) reach = std::max(reach, depth(ga.body, gb.body));
                }
            }
            if (!overlap(reach)) continue;
            Finding f = finding(FindingKind::TextsOverlap);
            f.text = texts[a].number;
            f.otherText = texts[b].number;
            f.millimetres = checker.mm(reach);
            f.fields = texts[a].fields + ", " + texts[b].fields;
            f.message = texts[a].name + " and " + texts[b].name + " overlap";
            findings.push_back(f);
        }
    }
    return findings;
}

namespace {

// The fitting of one arc text: the arc and the character size.
struct ArcFit {
    double angle;   // degrees
    double width;   // mm
    double height;  // mm
};

// The arc text's measurements in a (packed) block, read and written by value.
ArcFit arcOf(const SealParameters& p, bool text1) {
    return text1 ? ArcFit{p.text1ArcAngle, p.text1CharWidth, p.text1CharHeight}
                 : ArcFit{p.text3ArcAngle, p.text3CharWidth, p.text3CharHeight};
}

void setArc(SealParameters& p, bool text1, const ArcFit& fit) {
    if (text1) {
        p.text1ArcAngle = fit.angle;
        p.text1CharWidth = fit.width;
        p.text1CharHeight = fit.height;
    } else {
        p.text3ArcAngle = fit.angle;
        p.text3CharWidth = fit.width;
        p.text3CharHeight = fit.height;
    }
}

struct Fitter {
    SealParameters trial;
    const SealExtension* extension;

    std::vector<TextPlace> placed() const {
        return placeTexts(convertGeometry(trial, nullptr, extension), static_cast<int32_t>(SealShape::Round));
    }

    // Whether the cells of the arc text stand apart at `fit`.
    bool cellsApart(bool text1, const ArcFit& fit) {
        setArc(trial, text1, fit);
        for (const TextPlace& t : placed()) {
            if (t.text == (text1 ? 1 : 3)) return overlappingPairs(glyphsOf(t), true).count == 0;
        }
        return true;
    }

    // Whether text1's cells keep clear of the other texts' bodies.
    bool upperArcClear(double arc) {
        trial.text1ArcAngle = arc;
        const std::vector<TextPlace> texts = placed();
        std::vector<Glyph> upper;
        for (const TextPlace& t : texts) {
            if (t.text == 1) upper = glyphsOf(t);
        }
        for (const TextPlace& t : texts) {
            if (t.text == 1 || (t.run == TextRun::Arc && (t.radiusX <= 0 || t.radiusY <= 0))) continue;
            for (const Glyph& b : glyphsOf(t)) {
                if (blank(b)) continue;
                for (const Glyph& a : upper) {
                    if (overlap(depth(a.cell, b.body))) return false;
                }
            }
        }
        return true;
    }
};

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

std::size_t characterCount(const char16_t* field) {
    return characters(parameters::fieldText(field, parameters::kTextCapacity)).size();
}

void fitOne(SealParameters& seal, const SealExtension* extension, bool text1, double maxAngle) {
    const std::size_t count = characterCount(text1 ? seal.text1 : seal.text3);
    if (count == 0) return;
    Fitter fitter{seal, extension};
    const ArcFit design = arcOf(seal, text1);
    const double width0 = design.width, height0 = design.height;
    if (width0 <= 0 || height0 <= 0) return;
    ArcFit fit{maxAngle, width0, height0};
    if (count == 1 || fitter.cellsApart(text1, fit)) {
        // The narrowest arc at which the design characters stand apart.
        fit.angle = count == 1 ? std::min(maxAngle, 30.0) : smallest(1, maxAngle, [&](double a) {
            return fitter.cellsApart(text1, {a, width0, height0});
        });
    } else {
        const double minWidth = kMinAspect * height0;
        fit.width = largest(std::min(minWidth, width0), width0,
                            [&](double w) { return fitter.cellsApart(text1, {maxAngle, w, height0}); });
        if (!fitter.cellsApart(text1, fit)) {
            // Too long for readable characters of this height.
            fit.height = largest(0.05 * height0, height0, [&](double h) {
                return fitter.cellsApart(text1, {maxAngle, std::min(width0, kMinAspect * h), h});
            });
            fit.width = std::min(width0, kMinAspect * fit.height);
        }
    }
    // Rounded to what a person would write, towards more room.
    setArc(seal, text1, {std::min(maxAngle, std::ceil(fit.angle * 10) / 10), std::floor(fit.width * 100) / 100,
                         std::floor(fit.height * 100) / 100});
}

// The widest arc (up to `cap`) over which text1, at its design size, keeps
// clear of the other texts: straight lines under the emblem reach out
// towards the lower ends of a wide arc.
double freeUpperArc(const SealParameters& seal, const SealExtension* extension, double cap) {
    Fitter fitter{seal, extension};
    return largest(std::min(90.0, cap), cap, [&](double arc) { return fitter.upperArcClear(arc); });
}

}  // namespace

bool fitArcTexts(SealParameters& seal, const SealExtension* extension, int32_t shape) {
    if (shape != static_cast<int32_t>(SealShape::Round)) return false;
    // The lower text first, over at most 150 degrees; the name then has
    // what is left, less 20 degrees clear on either side, at most 300, and
    // no more than keeps it off the straight texts.
    constexpr double kMaxLowerArc = 150, kMaxUpperArc = 300, kClear = 20;
    const bool lowerArc = characterCount(seal.text3) != 0 && seal.text3ArcAngle != 0;
    if (lowerArc) fitOne(seal, extension, false, kMaxLowerArc);
    const double lower = lowerArc ? seal.text3ArcAngle : 0;
    fitOne(seal, extension, true, freeUpperArc(seal, extension, std::min(kMaxUpperArc, 360 - lower - 2 * kClear)));
    return true;
}

}  // namespace kelvarion::seal
