// Lays out and draws a run of UTF-16 text with a DC's font, alignment,
// background mode and text colour, as GDI does: every size and position is
// a whole pixel where GDI's is (text_layout.cpp gives each rule).
//
// Size: a height h > 0 is the character cell, h < 0 the em |h|, h = 0 a
// 16-pixel cell; the em is a whole number of pixels and the cell's ascent
// and descent are rounded from it. A width w > 0 is the average
// character width: half-width characters advance w, full-width ones about
// 2w, and the glyphs are stretched to it; w = 0 keeps the face's own
// proportions. Escapement e turns the baseline e / 10 degrees
// counter-clockwise on screen about the reference point, and the glyphs
// with it. The alignment flags place the reference point in that turned
// frame: left, right or the middle of the run's advance; top of the cell,
// baseline or bottom of the cell. Glyphs follow each other by their
// advances (no kerning, no shaping). Weights above 550 are bold.
//
// Glyphs are hinted outlines scan-converted by FreeType's monochrome
// rasteriser; their pixels are ORed into the bitmap. With an opaque
// background the run's cell is first filled white. Units without a glyph in
// any installed font, and unpaired surrogates, draw nothing and take no
// room.
//
// Drawing is two steps with a boundary between them: placeText decides
// where every glyph goes (its outline, the matrix that widens and turns it
// and its pen position on the device, in whole pixels), inkGlyph paints one
// placed glyph into a bitmap. Anything that wants the glyphs in device
// coordinates rather than pixels (a vector writer) takes the placement.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "standin/objects.h"
#include "standin/text/glyph_outline.h"
#include "standin/text/outline_filler.h"

namespace kelvarion::standin {

// One glyph where it goes: its outline (26.6 pixels, y up, origin on the
// pen) transformed by `matrix` and moved to the pen position (pixel
// corner (penX, penY), the baseline running through it; y grows down on
// the device, up in the outline).
struct PlacedGlyph {
    std::shared_ptr<const GlyphOutline> outline;
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    bool identity = true;  // the matrix is the identity
    int64_t penX = 0;
    int64_t penY = 0;
    // The font's cell above and below the baseline (tmAscent, tmDescent,
    // pixels): the glyph's box is clipped to it before it is turned.
    int64_t ascent = kMaxEm;
    int64_t descent = kMaxEm;
};

// A text where it goes: its glyphs in drawing order, and its cell (the
// run's advance by the cell's height, in the turned frame) for an opaque
// background.
struct TextPlacement {
    std::vector<PlacedGlyph> glyphs;
    PointD cell[4];
};

// Places `text` drawn at the reference point (x, y) with `font` and the
// alignment flags `align`, as a DC holding them would draw it. False when
// nothing would be drawn (no font opens, or no unit has a glyph).
bool placeText(const FontDescription& font, UINT align, int32_t x, int32_t y, std::u16string_view text,
               TextPlacement& placement);

// A placed glyph's outline point in device coordinates (pixels, y down).
inline PointD devicePoint(const PlacedGlyph& glyph, FT_Vector transformed) {
    return {static_cast<double>(glyph.penX) + transformed.x / 64.0,
            static_cast<double>(glyph.penY) - transformed.y / 64.0};
}

// What inking a glyph needs besides the glyph, kept between glyphs.
struct GlyphRaster {
    std::vector<FT_Vector> points;
    std::vector<unsigned char> bits;
};

class FontCache;

// Paints the pixels of a placed glyph into the bitmap of `ink`. A glyph's
// pixels at a matrix are kept in `cache` and reused wherever it is drawn
// again; a glyph too large to keep is rendered only where it meets the
// bitmap.
void inkGlyph(const PlacedGlyph& glyph, FontCache& cache, const SpanWriter& ink, GlyphRaster& raster);

// placeText, then the cell (opaque background) and every glyph inked.
void drawText(DeviceContext& context, int32_t x, int32_t y, std::u16string_view text);

}  // namespace kelvarion::standin
