// A glyph's outline as FreeType gives it, unhinted and unscaled (font
// units, y up, origin on the baseline at the pen position), optionally
// emboldened, kept as a path so it can be drawn at any size and angle.
#pragma once

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kelvarion::standin {

struct GlyphOutline {
    enum Verb : uint8_t { Move, Line, Quadratic, Cubic };
    struct Point {
        float x, y;  // font units are integers well inside float's exact range
    };

    std::vector<uint8_t> verbs;  // each consumes 1, 1, 2 or 3 points
    std::vector<Point> points;
    bool evenOdd = false;  // the outline asks for the even-odd fill rule
    double advance = 0;    // font units, emboldening included
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // control box, font units
};

// Loads glyph `glyph` of `face` in font units and widens its strokes by
// `strength` font units (0: as designed). The glyph keeps its left side
// bearing and gains `strength` of advance. False when FreeType refuses the
// glyph or it is not an outline.
bool loadGlyphOutline(FT_Face face, FT_UInt glyph, FT_Pos strength, GlyphOutline& out);

}  // namespace kelvarion::standin
