// One-pixel lines: what MoveToEx / LineTo draw with a pen of width 0 or 1.
#pragma once

#include <cstdint>

#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

// Draws the integer line from pixel (x0, y0) up to, but not including,
// pixel (x1, y1): one pixel per column of an x-major line (one per row of a
// y-major one), the pixel whose centre is nearest the line through the two
// centres. Where the line passes exactly halfway between two pixels, the
// upper one (of an x-major line) or the left one (of a y-major line) is
// taken, whichever way the line runs: GDI's diamond convention. A line from
// a point to itself draws nothing. Any coordinates are allowed; the work is
// bounded by the pixels inside the bitmap.
void drawHairline(const SpanWriter& writer, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace kelvarion::standin
