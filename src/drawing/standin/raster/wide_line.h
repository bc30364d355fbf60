// A wide pen's straight stroke as GDI draws it (base/wide_line_geometry.h):
// a round end at each point and the body between them.
#pragma once

#include <cstdint>

#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

// MoveToEx (x1, y1) / LineTo (x2, y2) with a pen of width >= 2.
void fillWideLine(const SpanWriter& writer, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t penWidth);

}  // namespace kelvarion::standin
