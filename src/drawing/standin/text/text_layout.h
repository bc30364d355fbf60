// Lays out and draws a run of UTF-16 text with a DC's font, alignment,
// background mode and text colour.
//
// Size: a height h > 0 is the character cell (the face's ascent + descent
// scaled to h pixels), h < 0 the em |h|, h = 0 a 16-pixel cell. A width
// w > 0 is the average (half-width) character width, so full-width
// ideographs are 2w wide; w = 0 keeps the face's proportions.
// Escapement e turns the baseline e / 10 degrees counter-clockwise on
// screen about the reference point, and the glyphs with it. The alignment
// flags place the reference point in that turned frame: left, right or the
// middle of the run's advance; top of the cell, baseline or bottom of the
// cell. Glyphs follow each other by their advances (no kerning, no shaping).
// Weights above the face's own are emboldened.
//
// Only pixels whose centres lie inside a glyph are inked; with an opaque
// background the run's cell is first filled white. Units without a glyph in
// any installed font, and unpaired surrogates, draw nothing and take no room.
#pragma once

#include <cstdint>
#include <string_view>

#include "standin/objects.h"

namespace kelvarion::standin {

void drawText(DeviceContext& context, int32_t x, int32_t y, std::u16string_view text);

}  // namespace kelvarion::standin
