// Round and oval seals: an elliptical border filling the canvas, an optional
// inner border, text1 hanging from the upper arc, a bar, an emblem, text2 as
// a line under the emblem square, and text3 as a further line or standing on
// the lower arc.
#include "seal/render_seal.h"
#include "seal/emblem.h"
#include "base/numeric.h"
#include "seal/layout.h"
#include "seal/shapes.h"

namespace kelvarion::seal {

using namespace gdi;

bool drawRoundSeal(const SealGeometry& g) {
    const HDC dc = g.dc;
    const SealParameters& p = *g.parameters;
    const int32_t cx = half(g.canvasWidth);
    const int32_t cy = half(g.canvasHeight);

    // Outer border, centred half a pen inside the canvas edge; the inner
    // border (only with an outer one) begins innerBorderGap inside it. The
    // gap is tested in millimetres: one that converts to 0 pixels still
    // draws an inner line against the outer one.
    if (g.borderWidth != 0) {
        if (!selectPen(g, static_cast<uint32_t>(g.borderWidth))) return false;
        const int32_t inset = half(g.borderWidth);
        gdi::Ellipse(dc, inset, inset, wrapSub(g.canvasWidth, inset), wrapSub(g.canvasHeight, inset));
        if (p.innerBorderGap != 0.0) {
            // In its own pen when it has a width of its own.
            if (g.innerBorderWidth != g.borderWidth && !selectPen(g, static_cast<uint32_t>(g.innerBorderWidth))) {
                return false;
            }
            const int32_t d = wrapAdd(g.innerLineDistance(), inset);
            gdi::Ellipse(dc, d, d, wrapSub(g.canvasWidth, d), wrapSub(g.canvasHeight, d));
        }
    }

    if (p.barWidth != 0.0) {
        if (!selectPen(g, static_cast<uint32_t>(g.barPenWidth))) return false;
        const int32_t y = wrapAdd(cy, g.barOffset);
        gdi::MoveToEx(dc, wrapSub(cx, half(g.barWidth)), y, nullptr);
        gdi::LineTo(dc, wrapAdd(cx, half(g.barWidth)), y);
    }

    // The emblem overwrites every pixel of its square, border and bar
    // included; the texts come last.
    const SealLayout layout = layOutSeal(g, static_cast<int32_t>(SealShape::Round));
    if (g.emblems != nullptr && p.emblemNumber >= 1 && p.emblemNumber <= g.emblems->size()) {
        stampEmblem(dc, g.canvasBits, g.emblemDc, g.emblems->at(p.emblemNumber - 1),
                    static_cast<uint32_t>(layout.emblemSide), layout.emblemLeft, layout.emblemTop, g.stampCache);
    }
    return drawTexts(g, layout.texts);
}

}  // namespace kelvarion::seal
