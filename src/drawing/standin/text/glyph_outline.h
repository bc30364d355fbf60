// A glyph's outline as GDI draws it at one em: loaded at that em in whole
// pixels, hinted for a monochrome target, emboldened when bold is
// simulated, and kept in FreeType's form (26.6 pixels, y up, origin on the
// baseline at the pen position) so that drawing it at any angle and width
// needs no FreeType call that touches the face.
#pragma once

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kelvarion::standin {

struct GlyphOutline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;  // index of each contour's last point
    int flags = 0;                // FT_Outline flags (fill rule, dropout control)
    // Hinted advances, 26.6: the glyph's metric one (what GDI reports, and
    // what aligning a text uses) and that of the outline as drawn (what the
    // pen moves by from glyph to glyph); see loadGlyphOutline.
    FT_Pos advance = 0;
    FT_Pos drawnAdvance = 0;
    // The glyph's box as GDI's font engine reports it, 26.6 from the pen:
    // the left and top edges and the width and height of the hinted
    // glyph's metrics (of the emboldened outline's control box when bold
    // is simulated). GDI renders a glyph into this box, turned, not into
    // the box of the turned outline (see inkGlyph).
    FT_Pos boxLeft = 0, boxTop = 0, boxWidth = 0, boxHeight = 0;

    // What the outline is: the face it comes from and glyphKey (index, em,
    // simulated bold); set by the cache that keeps it.
    const void* face = nullptr;
    uint64_t key = 0;

    bool empty() const { return contours.empty(); }

    // An FT_Outline over the given points (this outline's, or a moved copy
    // of them) sharing this outline's tags and contours. FreeType only
    // reads those.
    FT_Outline view(FT_Vector* movedPoints) const;
};

// The pixels one glyph inks at one matrix, as runs relative to its pen
// position: row penY + y, columns penX + x0 ... penX + x1 - 1. Whole pixels
// apart from the pen, they are the same wherever the glyph is drawn.
struct GlyphSpan {
    int32_t y, x0, x1;
};
struct GlyphPixels {
    std::vector<GlyphSpan> spans;  // by row
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // the runs' box, relative to the pen
};

// The largest em GDI's font engine takes: FreeType keeps ems in 16 bits.
inline constexpr int32_t kMaxEm = 0xFFFF;

// Loads glyph `glyph` of `face` at an em of `em` pixels (1 ... kMaxEm) into
// `out`. With `simulateBold` the hinted outline is emboldened as GDI
// emboldens a face that has no bold of its own. False when FreeType refuses
// the size or the glyph, or the glyph is not an outline.
bool loadGlyphOutline(FT_Face face, FT_UInt glyph, int32_t em, bool simulateBold, GlyphOutline& out);

}  // namespace kelvarion::standin
