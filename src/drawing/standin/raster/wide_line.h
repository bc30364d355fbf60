// A wide pen's straight stroke as GDI draws it (base/wide_line_geometry.h):
// a round end at each point and the body between them.
#pragma once

#include <cstdint>

#include "base/wide_line_geometry.h"
#include "standin/raster/coverage.h"
#include "standin/raster/span_writer.h"

namespace kelvarion::standin {

// MoveToEx (x1, y1) / LineTo (x2, y2) with a pen of width >= 2.
// The body's pixels on row y (empty when it does not span the row).
PixelRun wideLineBodyRow(const WideLineBody& body, int64_t y);

void fillWideLine(const SpanWriter& writer, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t penWidth);

}  // namespace kelvarion::standin
