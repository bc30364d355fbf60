// Stamping an image: the mark's ink image, drawn by the library at the
// image's own resolution (recorded by the file, or the job's dpi), placed
// on the picture as it is seen (its EXIF orientation) at its true size in
// both directions (a density of its own along each), turned and blended
// into the stored pixels as multiply with the opacity, so that what is
// under it shows through; written back in the input's kind, its format and
// its other parts kept.
#pragma once

#include "document/raster/raster_file.h"
#include "document/stamp_job.h"
#include "document/stamping/document_files.h"

namespace kelvarion::document {

// StampError for an image that cannot be read, records no resolution (and
// the job gives none) or an implausible one, a mark's centre off it, an
// output that cannot be written.
void stampImage(StampJob& job, RasterKind kind, const InputDocument& input);

// Puts the job's mark on one image (a file's, or a page of one) whose
// stored pixels are seen as `orientation` has it, at `dpiX` x `dpiY` along
// its stored rows and columns (0: none recorded); `what` names it in
// messages. The pixels changed lie in the box returned.
PixelBox stampRaster(StampJob& job, const std::string& what, Raster& raster, double dpiX, double dpiY,
                     int orientation);

}  // namespace kelvarion::document
