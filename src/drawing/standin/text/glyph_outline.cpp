#include "standin/text/glyph_outline.h"

#include FT_OUTLINE_H

namespace kelvarion::standin {

FT_Outline GlyphOutline::view(FT_Vector* movedPoints) const {
    FT_Outline outline{};
    outline.n_points = static_cast<short>(points.size());
    outline.n_contours = static_cast<short>(contours.size());
    outline.points = movedPoints;
    outline.tags = const_cast<char*>(tags.data());
    outline.contours = const_cast<short*>(contours.data());
    outline.flags = flags;
    return outline;
}

bool loadGlyphOutline(FT_Face face, FT_UInt glyph, int32_t em, bool simulateBold, GlyphOutline& out) {
    out = GlyphOutline{};
    if (em < 1 || em > kMaxEm) return false;
    // Ems are whole pixels, the same across and along the baseline (a given
    // width is a matrix applied afterwards). Changing the size runs the
    // font's size program, so a face keeps its last size.
    const FT_Size_Metrics& size = face->size->metrics;
    if (size.x_ppem != em || size.y_ppem != em) {
        if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(em), static_cast<FT_UInt>(em)) != 0) return false;
    }
    // Two advances. The glyph's metric advance, the one GDI reports
    // (GetCharABCWidths, GetTextExtentPoint32) and the one that aligns a
    // text, is the hinted advance of the glyph loaded for an anti-aliased
    // target, where FreeType's TrueType interpreter leaves the advance as
    // designed, rounded: AR PL UKai CN's 5 at an em of 27 advances 14 (the
    // monochrome hinting gives 13), its 1 at 22 advances 11 (not 12). Of
    // 48,576 advances measured (three faces, 20 cell heights, widths 0 to
    // twice the height, weights 400 and 700) the rules here and in
    // text_layout.cpp miss only 104, all of them full-width glyphs of a
    // monospaced face at an odd em and a given width. TextOutW, though,
    // moves the pen from glyph to glyph by the advance of the glyph as
    // drawn, hinted for the monochrome target: UKai's 1101081234567 at an
    // em of 54 is aligned as 13 x 27 pixels, and its 0, 2, 3, 5 and 6 are
    // then followed 28 pixels on, so that the run drawn ends 6 pixels to
    // the right of its extent.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    out.advance = face->glyph->advance.x;
    // GDI's glyphs are hinted for a monochrome target, with the font's own
    // instructions in x and in y (FreeType's TrueType interpreter; its
    // auto-hinter or light hinting, like unhinted outlines, leave 5-7 % of
    // a glyph's ink elsewhere). Embedded bitmaps are never drawn.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
    out.drawnAdvance = face->glyph->advance.x;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline& outline = slot->outline;
    // Simulated bold grows the hinted outline by a 24th of the em, in x and
    // in y alike, the strength FT_MulFix(units per em, y scale) / 24 in 26.6
    // (6.375 pixels at an em of 153), and moves nothing: the glyph keeps its
    // left and bottom edges and grows to the right and upwards. Growing it
    // about its middle instead leaves 26-41 % of the ink elsewhere, shifting
    // it right by half the strength 13-18 %, growing it in x only 20-30 %.
    // The advance grows by one pixel (text_layout.cpp).
    const FT_Glyph_Metrics& metrics = slot->metrics;
    out.boxLeft = metrics.horiBearingX;
    out.boxTop = metrics.horiBearingY;
    out.boxWidth = metrics.width;
    out.boxHeight = metrics.height;
    if (simulateBold && outline.n_points > 0) {
        const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        FT_Outline_EmboldenXY(&outline, strength, strength);
        // The emboldened glyph's box is its outline's control box, as is
        // (GDI takes it for the glyph's metrics without rounding it).
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        out.boxLeft = box.xMin;
        out.boxTop = box.yMax;
        out.boxWidth = box.xMax - box.xMin;
        out.boxHeight = box.yMax - box.yMin;
    }
    if (outline.n_points <= 0 || outline.n_contours <= 0) return true;  // a space: advance only
    out.points.assign(outline.points, outline.points + outline.n_points);
    out.tags.assign(outline.tags, outline.tags + outline.n_points);
    out.contours.assign(outline.contours, outline.contours + outline.n_contours);
    out.flags = outline.flags & ~FT_OUTLINE_OWNER;
    return true;
}

}  // namespace kelvarion::standin
