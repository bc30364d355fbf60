// Stamping a PNG or JPEG image: the mark's ink image, drawn by the library
// at the image's own resolution (its pHYs or JFIF density, or the job's
// dpi), turned and blended into the pixels as multiply with the opacity,
// so that what is under it shows through; written back in the input's kind.
#pragma once

#include "document/raster/raster_file.h"
#include "document/stamp_job.h"
#include "document/stamping/document_files.h"

namespace kelvarion::document {

// StampError for an image that cannot be read or has no resolution (and no
// dpi in the job), a mark's centre off it, an output that cannot be written.
void stampImage(StampJob& job, RasterKind kind, const InputDocument& input);

// Blends the ink image into the raster, its centre at (cx, cy) raster
// pixels, `inkPerPixel` ink pixels to a raster pixel, turned `degrees`
// counter-clockwise.
void blendInk(Raster& raster, const InkMark& ink, double inkPerPixel, double cx, double cy, double degrees,
              double opacity);

}  // namespace kelvarion::document
