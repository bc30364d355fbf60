// Round and oval seals: an elliptical border filling the canvas, an optional
// inner border, text1 hanging from the upper arc, a bar, an emblem, text2 as
// a line under the emblem square, and text3 as a further line or standing on
// the lower arc.
#include <cmath>

#include "seal/render_seal.h"
#include "seal/emblem.h"
#include "base/numeric.h"
#include "seal/shape_elements.h"
#include "seal/shapes.h"

namespace kelvarion::seal {

using namespace gdi;

namespace {

enum class ArcSide { Upper, Lower };

// Lays `text` one UTF-16 unit at a time at the middles of equal angular
// sectors spanning `total` radians, symmetric about the vertical axis, on
// the ellipse of radii (ax, ay) about (cx, cy). `font(theta)` selects each
// character's font before its position is computed. The angle is carried
// from one character to the next by addition, which is what places the
// characters (a recomputed angle would move some by a pixel).
template <typename FontRule>
bool layArc(HDC dc, std::u16string_view text, double total, int32_t ax, int32_t ay, int32_t cx,
            int32_t cy, ArcSide side, FontRule font) {
    const std::size_t n = text.size();
    if (n == 0) return true;
    const double step = total / static_cast<double>(static_cast<uint32_t>(n));
    double theta = -(total - step) / 2;
    const double a2 = asUnsigned(ax) * asUnsigned(ax);
    const double b2 = asUnsigned(ay) * asUnsigned(ay);
    for (std::size_t i = 0; i < n; ++i) {
        if (!font(theta)) return false;
        // Where the ray turned theta clockwise from straight up meets the
        // ellipse; for theta = 0 the first quotient is +inf and x2 is 0.
        const double t = std::tan(theta);
        const double x2 = 1.0 / (1.0 / (t * t * b2) + 1.0 / a2);
        const int32_t dx = truncToInt32(std::sqrt(x2));
        const int32_t x = theta >= 0 ? wrapAdd(cx, dx) : wrapSub(cx, dx);
        const int32_t dy = truncToInt32(std::sqrt((1 - x2 / a2) * b2));
        const bool inside = -kQuarterTurn < theta && theta < kQuarterTurn;
        const bool above = (side == ArcSide::Upper) == inside;
        const int32_t y = above ? wrapSub(cy, dy) : wrapAdd(cy, dy);
        gdi::TextOutW(dc, x, y, &text[i], 1);
        theta = theta + step;
    }
    return true;
}

}  // namespace

bool drawRoundSeal(const SealGeometry& g) {
    const HDC dc = g.dc;
    const SealParameters& p = *g.parameters;
    const int32_t cx = half(g.canvasWidth);
    const int32_t cy = half(g.canvasHeight);
    int32_t rx = wrapSub(wrapSub(cx, g.borderWidth), g.text1Offset);
    int32_t ry = wrapSub(wrapSub(cy, g.borderWidth), g.text1Offset);

    // Outer border, centred half a pen inside the canvas edge; the inner
    // border (only with an outer one) begins innerBorderGap inside it. The
    // gap is tested in millimetres: one that converts to 0 pixels still
    // draws an inner line against the outer one.
    if (g.borderWidth != 0) {
        if (!selectPen(g, static_cast<uint32_t>(g.borderWidth))) return false;
        const int32_t inset = half(g.borderWidth);
        gdi::Ellipse(dc, inset, inset, wrapSub(g.canvasWidth, inset), wrapSub(g.canvasHeight, inset));
        if (p.innerBorderGap != 0.0) {
            const int32_t d = wrapAdd(wrapAdd(g.borderWidth, g.innerBorderGap), inset);
            gdi::Ellipse(dc, d, d, wrapSub(g.canvasWidth, d), wrapSub(g.canvasHeight, d));
            const int32_t shrink = wrapAdd(g.borderWidth, g.innerBorderGap);
            rx = wrapSub(rx, shrink);
            ry = wrapSub(ry, shrink);
        }
    }

    if (p.barWidth != 0.0) {
        if (!selectPen(g, static_cast<uint32_t>(g.barPenWidth))) return false;
        const int32_t y = wrapAdd(cy, g.barOffset);
        gdi::MoveToEx(dc, wrapSub(cx, half(g.barWidth)), y, nullptr);
        gdi::LineTo(dc, wrapAdd(cx, half(g.barWidth)), y);
    }

    // The emblem overwrites every pixel of its square, border and bar included.
    const int32_t emblemHalf = half(g.emblemSize);
    if (g.emblems != nullptr && p.emblemNumber >= 1 && p.emblemNumber <= g.emblems->size()) {
        stampEmblem(dc, g.canvasBits, g.emblemDc, g.emblems->at(p.emblemNumber - 1),
                    static_cast<uint32_t>(g.emblemSize), wrapSub(cx, emblemHalf),
                    wrapSub(cy, emblemHalf));
    }

    // text1 hangs inwards from the upper arc, tops outwards, in heavy type.
    const bool text1Laid = layArc(dc, g.text1, g.text1ArcAngle, rx, ry, cx, cy, ArcSide::Upper, [&](double theta) {
        return selectFont(g, static_cast<uint32_t>(g.text1CharWidth), static_cast<uint32_t>(g.text1CharHeight), theta,
                          FontWeight::Heavy);
    });
    if (!text1Laid) return false;

    // text2's top lies text2Offset below the emblem square, whether or not an
    // emblem was drawn; a straight text3 follows text2's cell.
    const int32_t text2Top = wrapAdd(wrapAdd(cy, emblemHalf), g.text2Offset);
    if (!drawTextLine(g, g.text2, g.text2CharWidth, g.text2CharHeight, FontWeight::Bold, cx, text2Top)) return false;

    if (g.text3.empty()) return true;
    if (g.text3ArcAngle == 0.0) {
        return drawTextLine(g, g.text3, g.text3CharWidth, g.text3CharHeight, FontWeight::Bold, cx,
                            wrapAdd(wrapAdd(text2Top, g.text2CharHeight), g.text3Offset));
    }
    // On the lower arc text3 stands with its bottoms on the ellipse that lies
    // text3Offset inside the innermost border, tops towards the centre.
    const int32_t r3x = wrapSub(wrapAdd(rx, g.text1Offset), g.text3Offset);
    const int32_t r3y = wrapSub(wrapAdd(ry, g.text1Offset), g.text3Offset);
    gdi::SetTextAlign(dc, TA_CENTER | TA_BOTTOM);
    return layArc(dc, g.text3, g.text3ArcAngle, r3x, r3y, cx, cy, ArcSide::Lower, [&](double theta) {
        return selectFont(g, static_cast<uint32_t>(g.text3CharWidth), static_cast<uint32_t>(g.text3CharHeight), -theta,
                          FontWeight::Bold);
    });
}

}  // namespace kelvarion::seal
