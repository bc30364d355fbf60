#include "seal/layout.h"

#include <cmath>
#include <limits>

#include "base/deterministic_math.h"
#include "base/numeric.h"

namespace kelvarion::seal {

using namespace gdi;

namespace {

enum class ArcSide { Upper, Lower };

// 1 / v for v >= 0, +inf for +0 as IEEE division gives it, without the
// division by zero.
double reciprocal(double v) { return v == 0 ? std::numeric_limits<double>::infinity() : 1.0 / v; }

// The drawn turn of a font asked for `angle` radians: its escapement is
// whole tenths of a degree, truncated.
double drawnRotation(double angle) {
    return static_cast<double>(truncToInt32(angle / ink::kRadiansPerTenthDegree)) / 10.0;
}

// The middle of each cell of `height` whose reference point is (x, y),
// turned `rotation` degrees clockwise: below the point for a hanging
// character, above it for a standing one. Only the layout reports them
// (nothing is drawn from them), so drawing does not work them out.
void placeCentres(TextPlace& t) {
    for (CharacterPlace& c : t.characters) {
        const double phi = c.rotation * ink::kDegreesToRadians;
        const double half = (t.standing ? -t.charHeight : t.charHeight) / 2.0;
        c.centreX = c.x - half * std::sin(phi);
        c.centreY = c.y + half * std::cos(phi);
    }
}

TextPlace text(int number, std::u16string_view content, TextRun run, FontWeight weight, int32_t charWidth,
               int32_t charHeight, int32_t x, int32_t y) {
    TextPlace t;
    t.text = number;
    t.content = content;
    t.run = run;
    t.weight = weight;
    t.charWidth = charWidth;
    t.charHeight = charHeight;
    t.x = x;
    t.y = y;
    return t;
}

// Each character of a text, with its units and advance; positions are
// filled in by the run.
std::vector<CharacterPlace> charactersOf(const TextPlace& t) {
    std::vector<CharacterPlace> placed;
    std::size_t offset = 0;
    for (const std::u16string_view c : characters(t.content)) {
        CharacterPlace p;
        p.unitOffset = offset;
        p.unitCount = c.size();
        p.narrow = isNarrow(c);
        p.advance = p.narrow ? t.charWidth / 2.0 : t.charWidth;
        placed.push_back(p);
        offset += c.size();
    }
    return placed;
}

void placeLine(TextPlace& t) {
    t.characters = charactersOf(t);
    double total = 0;
    for (const CharacterPlace& c : t.characters) total += c.advance;
    double left = t.x - total / 2;
    for (CharacterPlace& c : t.characters) {
        c.x = left + c.advance / 2;
        c.y = t.y;
        left += c.advance;
    }
}

void placeColumn(TextPlace& t) {
    t.characters = charactersOf(t);
    for (std::size_t k = 0; k < t.characters.size(); ++k) {
        CharacterPlace& c = t.characters[k];
        c.x = t.x;
        c.y = wrapAdd(t.y, wrapMul(static_cast<int32_t>(k), t.charHeight));
    }
}

// Lays the characters at the middles of equal angular sectors spanning
// t.arcAngle radians, symmetric about the vertical axis, on the ellipse of
// radii (radiusX, radiusY) about (x, y). The angle is carried from one
// character to the next by addition, which is what places the characters (a
// recomputed angle would move some by a pixel). Upper characters hang with
// their fonts turned by theta, lower ones stand turned by -theta.
void placeArc(TextPlace& t, ArcSide side) {
    t.characters = charactersOf(t);
    const std::size_t n = t.characters.size();
    if (n == 0) return;
    const double total = t.arcAngle;
    const double step = total / static_cast<double>(static_cast<uint32_t>(n));
    double theta = -(total - step) / 2;
    const double a2 = asUnsigned(t.radiusX) * asUnsigned(t.radiusX);
    const double b2 = asUnsigned(t.radiusY) * asUnsigned(t.radiusY);
    for (CharacterPlace& c : t.characters) {
        // Where the ray turned theta clockwise from straight up meets the
        // ellipse; for theta = 0 the first quotient is +inf and x2 is 0.
        // An infinite quotient is written as such rather than divided out:
        // a host that unmasks zero-divide would trap on every odd-length
        // arc, whose middle character stands at theta = 0.
        const double tangent = math::tan(theta);
        const double x2 = 1.0 / (reciprocal(tangent * tangent * b2) + reciprocal(a2));
        const int32_t dx = truncToInt32(math::sqrt(x2));
        const int32_t x = theta >= 0 ? wrapAdd(t.x, dx) : wrapSub(t.x, dx);
        const int32_t dy = truncToInt32(math::sqrt((1 - x2 / a2) * b2));
        const bool inside = -kQuarterTurn < theta && theta < kQuarterTurn;
        const bool above = (side == ArcSide::Upper) == inside;
        const int32_t y = above ? wrapSub(t.y, dy) : wrapAdd(t.y, dy);
        c.x = x;
        c.y = y;
        c.angle = side == ArcSide::Upper ? theta : -theta;
        c.rotation = drawnRotation(c.angle);
        theta = theta + step;
    }
}

// Round and oval seals: text1 hanging from the upper arc in heavy type,
// text2 a line under the emblem square, text3 a line under text2 or
// standing on the lower arc.
std::vector<TextPlace> roundTexts(const SealGeometry& g) {
    const int32_t cx = half(g.canvasWidth);
    const int32_t cy = half(g.canvasHeight);
    // text1's tops lie on the ellipse text1Offset inside the innermost
    // border; the inner border is drawn only with an outer one, and its
    // gap is tested in millimetres.
    int32_t rx = wrapSub(wrapSub(cx, g.borderWidth), g.text1Offset);
    int32_t ry = wrapSub(wrapSub(cy, g.borderWidth), g.text1Offset);
    if (g.borderWidth != 0 && g.parameters->innerBorderGap != 0.0) {
        const int32_t shrink = wrapAdd(g.innerBorderWidth, g.innerBorderGap);
        rx = wrapSub(rx, shrink);
        ry = wrapSub(ry, shrink);
    }
    std::vector<TextPlace> texts;
    TextPlace text1 = text(1, g.text1, TextRun::Arc, FontWeight::Heavy, g.text1CharWidth, g.text1CharHeight, cx, cy);
    text1.radiusX = rx;
    text1.radiusY = ry;
    text1.arcAngle = g.text1ArcAngle;
    placeArc(text1, ArcSide::Upper);
    texts.push_back(std::move(text1));

    // text2's top lies text2Offset below the emblem square, whether or not
    // an emblem is drawn; a straight text3 follows text2's cell.
    const int32_t text2Top = wrapAdd(wrapAdd(cy, half(g.emblemSize)), g.text2Offset);
    TextPlace text2 = text(2, g.text2, TextRun::Line, FontWeight::Bold, g.text2CharWidth, g.text2CharHeight, cx, text2Top);
    placeLine(text2);
    texts.push_back(std::move(text2));

    if (g.text3ArcAngle == 0.0) {
        TextPlace text3 = text(3, g.text3, TextRun::Line, FontWeight::Bold, g.text3CharWidth, g.text3CharHeight, cx,
                               wrapAdd(wrapAdd(text2Top, g.text2CharHeight), g.text3Offset));
        placeLine(text3);
        texts.push_back(std::move(text3));
    } else {
        // On the lower arc text3 stands with its bottoms on the ellipse that
        // lies text3Offset inside the innermost border, tops towards the
        // centre.
        TextPlace text3 = text(3, g.text3, TextRun::Arc, FontWeight::Bold, g.text3CharWidth, g.text3CharHeight, cx, cy);
        text3.standing = true;
        text3.radiusX = wrapSub(wrapAdd(rx, g.text1Offset), g.text3Offset);
        text3.radiusY = wrapSub(wrapAdd(ry, g.text1Offset), g.text3Offset);
        text3.arcAngle = g.text3ArcAngle;
        placeArc(text3, ArcSide::Lower);
        texts.push_back(std::move(text3));
    }

    // A sequence number is a line of its own, its top sequenceOffset below
    // the centre, drawn only when there is one.
    if (!g.sequence.empty()) {
        TextPlace sequence = text(kSequenceText, g.sequence, TextRun::Line, FontWeight::Bold, g.sequenceCharWidth,
                                  g.sequenceCharHeight, cx, wrapAdd(cy, g.sequenceOffset));
        placeLine(sequence);
        texts.push_back(std::move(sequence));
    }
    return texts;
}

// The triangle: text1 hanging from the lowest stroke along the top, text2
// under the centre box at a third of the height (placed from the box's
// height and offset whether or not it is drawn), text3 a column down the
// middle towards the point.
std::vector<TextPlace> triangleTexts(const SealGeometry& g) {
    const int32_t cx = half(g.canvasWidth);
    const int32_t third = static_cast<int32_t>(static_cast<uint32_t>(g.canvasHeight) / 3u);
    int32_t textTop = 0;
    if (g.borderWidth != 0) {
        textTop = g.parameters->innerBorderGap != 0.0
                      ? wrapAdd(wrapAdd(g.borderWidth, g.innerBorderWidth), g.innerBorderGap)
                      : g.borderWidth;
    }
    const int32_t boxCentre = wrapAdd(third, g.barOffset);
    const int32_t text2Top = wrapAdd(wrapAdd(boxCentre, half(g.barHeight)), g.text2Offset);
    std::vector<TextPlace> texts;
    texts.push_back(text(1, g.text1, TextRun::Line, FontWeight::Bold, g.text1CharWidth, g.text1CharHeight, cx,
                         wrapAdd(textTop, g.text1Offset)));
    texts.push_back(text(2, g.text2, TextRun::Line, FontWeight::Heavy, g.text2CharWidth, g.text2CharHeight, cx, text2Top));
    texts.push_back(text(3, g.text3, TextRun::Column, FontWeight::Bold, g.text3CharWidth, g.text3CharHeight, cx,
                         wrapAdd(wrapAdd(text2Top, g.text2CharHeight), g.text3Offset)));
    return texts;
}

// The diamond: text1's cells end where the centre box's outer edge begins,
// text2 starts below it; both keep their places whether or not the box is
// drawn.
std::vector<TextPlace> diamondTexts(const SealGeometry& g) {
    const int32_t cx = half(g.canvasWidth);
    const int32_t halfBarHeight = half(g.barHeight);
    const int32_t boxCentre = wrapAdd(half(g.canvasHeight), g.barOffset);
    const int32_t text1Top = wrapAdd(wrapSub(wrapSub(boxCentre, halfBarHeight), g.text1CharHeight), g.text1Offset);
    const int32_t text2Top = wrapAdd(wrapAdd(boxCentre, halfBarHeight), g.text2Offset);
    return {text(1, g.text1, TextRun::Line, FontWeight::Bold, g.text1CharWidth, g.text1CharHeight, cx, text1Top),
            text(2, g.text2, TextRun::Line, FontWeight::Bold, g.text2CharWidth, g.text2CharHeight, cx, text2Top)};
}

// A vertical column centred on the canvas's middle height.
TextPlace centredColumn(const SealGeometry& g, int number, std::u16string_view content, int32_t charWidth,
                        int32_t charHeight, int32_t x) {
    const int32_t length = wrapMul(static_cast<int32_t>(characters(content).size()), charHeight);
    return text(number, content, TextRun::Column, FontWeight::Bold, charWidth, charHeight, x,
                wrapSub(half(g.canvasHeight), half(length)));
}

// The rectangles: one, two or three centred lines, each keeping its place
// when an earlier one is empty, or two columns, text1 on the right.
std::vector<TextPlace> rectangleTexts(const SealGeometry& g, SealShape shape) {
    const int32_t cx = half(g.canvasWidth);
    const int32_t cy = half(g.canvasHeight);
    const int32_t h1 = g.text1CharHeight, h2 = g.text2CharHeight, h3 = g.text3CharHeight;
    const int32_t o1 = g.text1Offset, o2 = g.text2Offset, o3 = g.text3Offset;
    const auto line = [&](int number, std::u16string_view content, int32_t charWidth, int32_t charHeight, int32_t top) {
        return text(number, content, TextRun::Line, FontWeight::Bold, charWidth, charHeight, cx, top);
    };
    switch (shape) {
        case SealShape::RectangleOneLine:
            return {line(1, g.text1, g.text1CharWidth, h1, wrapAdd(wrapSub(cy, half(h1)), o1))};
        case SealShape::RectangleTwoLines:
            // Line 1 ends and line 2 begins at cy.
            return {line(1, g.text1, g.text1CharWidth, h1, wrapAdd(wrapSub(cy, h1), o1)),
                    line(2, g.text2, g.text2CharWidth, h2, wrapAdd(wrapAdd(cy, o1), o2))};
        case SealShape::RectangleThreeLines: {
            // Line 2 is centred on cy; o1 moves the block, o2 lines 2 and 3,
            // o3 line 3.
            const int32_t halfH2 = half(h2);
            return {line(1, g.text1, g.text1CharWidth, h1, wrapAdd(wrapSub(wrapSub(cy, halfH2), h1), o1)),
                    line(2, g.text2, g.text2CharWidth, h2, wrapAdd(wrapAdd(wrapSub(cy, halfH2), o1), o2)),
                    line(3, g.text3, g.text3CharWidth, h3,
                         wrapAdd(wrapAdd(wrapAdd(wrapAdd(cy, halfH2), o1), o2), o3))};
        }
        case SealShape::RectangleTwoColumns: {
            // Text 1 on the right of cx; text 2 to its left, half of text 1's
            // character height and half of its own character width away.
            const int32_t x1 = wrapAdd(wrapAdd(cx, half(g.text1CharWidth)), o1);
            const int32_t x2 = wrapAdd(wrapSub(wrapSub(x1, half(h1)), half(g.text2CharWidth)), o2);
            return {centredColumn(g, 1, g.text1, g.text1CharWidth, h1, x1),
                    centredColumn(g, 2, g.text2, g.text2CharWidth, h2, x2)};
        }
        default:
            return {};
    }
}

void placeStraight(std::vector<TextPlace>& texts) {
    for (TextPlace& t : texts) {
        if (t.run == TextRun::Line) placeLine(t);
        if (t.run == TextRun::Column) placeColumn(t);
    }
}

SealOutline outlineOf(const SealGeometry& g, int32_t shape) {
    SealOutline o;
    const double w = g.canvasWidth, h = g.canvasHeight, cx = half(g.canvasWidth), cy = half(g.canvasHeight);
    const auto corners = [&](std::initializer_list<double> xy) {
        o.cornerCount = xy.size() / 2;
        std::copy(xy.begin(), xy.end(), o.corners.begin());
    };
    switch (static_cast<SealShape>(shape)) {
        case SealShape::Round:
            o.ellipse = true;
            o.centreX = cx;
            o.centreY = cy;
            o.radiusX = cx;
            o.radiusY = cy;
            break;
        case SealShape::Triangle: corners({0, 0, w, 0, cx, h}); break;
        case SealShape::Diamond: corners({0, cy, cx, 0, w, cy, cx, h}); break;
        default: corners({0, 0, w, 0, w, h, 0, h}); break;
    }
    // Rectangles draw no inner frame without an outer one; nor does any
    // other shape.
    if (g.borderWidth != 0) {
        o.border = g.parameters->innerBorderGap != 0.0
                       ? static_cast<double>(g.borderWidth) + g.innerBorderWidth + g.innerBorderGap
                       : static_cast<double>(g.borderWidth);
    }
    return o;
}

// The shape's own texts, before their faces and weights are given.
std::vector<TextPlace> placeShapeTexts(const SealGeometry& g, int32_t shape) {
    std::vector<TextPlace> texts;
    switch (static_cast<SealShape>(shape)) {
        case SealShape::Round: return roundTexts(g);
        case SealShape::Triangle: texts = triangleTexts(g); break;
        case SealShape::Diamond: texts = diamondTexts(g); break;
        case SealShape::RectangleOneLine:
        case SealShape::RectangleTwoLines:
        case SealShape::RectangleTwoColumns:
        case SealShape::RectangleThreeLines: texts = rectangleTexts(g, static_cast<SealShape>(shape)); break;
        default: break;
    }
    placeStraight(texts);
    return texts;
}

}  // namespace

std::vector<std::u16string_view> characters(std::u16string_view text) {
    std::vector<std::u16string_view> result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        result.push_back(text.substr(i, pair ? 2 : 1));
        if (pair) ++i;
    }
    return result;
}

bool isNarrow(std::u16string_view character) {
    if (character.size() != 1) return false;  // beyond U+FFFF: ideographs
    const char16_t c = character[0];
    // Latin (ASCII, Latin-1, the extensions, IPA, combining marks), the
    // Latin letters of Vietnamese, and the half-width forms.
    return c < 0x0370 || (c >= 0x1E00 && c < 0x1F00) || (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE);
}

std::vector<TextPlace> placeTexts(const SealGeometry& g, int32_t shape) {
    std::vector<TextPlace> texts = placeShapeTexts(g, shape);
    // Each text in its own face and weight, when it is given them.
    for (TextPlace& t : texts) {
        const auto slot = static_cast<TextSlot>(t.text - 1);
        t.face = g.faceOf(slot);
        if (const int32_t weight = g.weights[static_cast<std::size_t>(slot)]; weight != 0) {
            t.weight = static_cast<FontWeight>(weight);
        }
    }
    return texts;
}

SealLayout layOutSeal(const SealGeometry& g, int32_t shape) {
    SealLayout layout;
    layout.canvasWidth = g.canvasWidth;
    layout.canvasHeight = g.canvasHeight;
    layout.outline = outlineOf(g, shape);
    if (shape == static_cast<int32_t>(SealShape::Round)) {
        const int32_t emblemHalf = half(g.emblemSize);
        layout.emblemLeft = wrapSub(half(g.canvasWidth), emblemHalf);
        layout.emblemTop = wrapSub(half(g.canvasHeight), emblemHalf);
        layout.emblemSide = g.emblemSize;
    }
    layout.texts = placeTexts(g, shape);
    for (TextPlace& t : layout.texts) placeCentres(t);
    return layout;
}

bool drawTexts(const SealGeometry& g, const std::vector<TextPlace>& texts) {
    for (const TextPlace& t : texts) {
        const auto width = static_cast<uint32_t>(t.charWidth), height = static_cast<uint32_t>(t.charHeight);
        switch (t.run) {
            case TextRun::Line:
                if (t.content.empty()) break;
                if (!selectFont(g, t.face, width, height, 0.0, t.weight)) return false;
                gdi::TextOutW(g.dc, t.x, t.y, t.content.data(), static_cast<int>(t.content.size()));
                break;
            case TextRun::Column:
                if (!selectFont(g, t.face, width, height, 0.0, t.weight)) return false;
                for (const CharacterPlace& c : t.characters) {
                    gdi::TextOutW(g.dc, t.x, static_cast<int32_t>(c.y), t.content.data() + c.unitOffset,
                                  static_cast<int>(c.unitCount));
                }
                break;
            case TextRun::Arc:
                if (t.characters.empty()) break;
                if (t.standing) gdi::SetTextAlign(g.dc, TA_CENTER | TA_BOTTOM);
                for (const CharacterPlace& c : t.characters) {
                    if (!selectFont(g, t.face, width, height, c.angle, t.weight)) return false;
                    gdi::TextOutW(g.dc, static_cast<int32_t>(c.x), static_cast<int32_t>(c.y),
                                  t.content.data() + c.unitOffset, static_cast<int>(c.unitCount));
                }
                break;
        }
    }
    return true;
}

}  // namespace kelvarion::seal
