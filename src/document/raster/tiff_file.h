// TIFF images through libtiff, one page or many: the pages asked for
// stamped, every page written back in its own pixel format, compression
// and resolution (a fax page stays a fax page where the mark's colour
// allows), with its colour profile, XMP and descriptive tags.
#pragma once

#include "document/stamp_job.h"
#include "document/stamping/document_files.h"

namespace kelvarion::document {

// StampError for a file libtiff cannot read, pages it lacks, or what
// stamping an image refuses (image_stamp.h).
void stampTiff(StampJob& job, const InputDocument& input);

}  // namespace kelvarion::document
