#include "standin/text/glyph_outline.h"

#include FT_OUTLINE_H
#include FT_ADVANCES_H

namespace kelvarion::standin {
namespace {

GlyphOutline::Point point(const FT_Vector* v) {
    return {static_cast<float>(v->x), static_cast<float>(v->y)};
}

GlyphOutline& target(void* user) { return *static_cast<GlyphOutline*>(user); }

int moveTo(const FT_Vector* to, void* user) {
    target(user).verbs.push_back(GlyphOutline::Move);
    target(user).points.push_back(point(to));
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    target(user).verbs.push_back(GlyphOutline::Line);
    target(user).points.push_back(point(to));
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    target(user).verbs.push_back(GlyphOutline::Quadratic);
    target(user).points.push_back(point(control));
    target(user).points.push_back(point(to));
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
            void* user) {
    target(user).verbs.push_back(GlyphOutline::Cubic);
    target(user).points.push_back(point(control1));
    target(user).points.push_back(point(control2));
    target(user).points.push_back(point(to));
    return 0;
}

}  // namespace

bool loadGlyphOutline(FT_Face face, FT_UInt glyph, FT_Pos strength, GlyphOutline& out) {
    out = GlyphOutline{};
    // Unscaled loading is also unhinted and ignores embedded bitmaps.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline& outline = slot->outline;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
    out.advance = static_cast<double>(advance);
    if (strength > 0 && outline.n_points > 0) {
        // Emboldening moves every edge outwards by strength / 2; shifting
        // right by as much keeps the left side bearing.
        if (FT_Outline_EmboldenXY(&outline, strength, strength) == 0) {
            FT_Outline_Translate(&outline, strength / 2, 0);
            out.advance += static_cast<double>(strength);
        }
    }
    out.evenOdd = (outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
    if (outline.n_points == 0) return true;  // a space: advance only
    static const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    if (FT_Outline_Decompose(&outline, &funcs, &out) != 0) {
        out.verbs.clear();
        out.points.clear();
        return true;  // draw nothing but keep the advance
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    out.xMin = static_cast<float>(box.xMin);
    out.yMin = static_cast<float>(box.yMin);
    out.xMax = static_cast<float>(box.xMax);
    out.yMax = static_cast<float>(box.yMax);
    return true;
}

}  // namespace kelvarion::standin
