// The pixel format a stamped image is written in: the file's own wherever
// it holds every pixel the mark changed (a grey seal on a grey scan, a red
// one on a palette that has room for its shades), else the smallest that
// holds them among those the file's kind can write, so that a 1-bit scan
// becomes a small palette rather than RGBA.
#pragma once

#include "document/raster/raster_file.h"

namespace kelvarion::document {

// The format for `image`, whose pixels outside `changed` are the file's
// own; a palette format with its colours (the file's first, in order).
RasterOutput chooseFormat(const RasterImage& image, const PixelBox& changed, RasterKind kind);

}  // namespace kelvarion::document
