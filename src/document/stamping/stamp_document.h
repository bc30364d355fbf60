// The stamping module's work: the job's document recognised from its first
// bytes (a PDF, a PNG or a JPEG) and stamped. The module's entry
// (module_entry.cpp) runs it for the library; the fuzz target calls it
// directly.
#pragma once

#include "document/stamp_job.h"

namespace kelvarion::document {

// Runs the job; its outcome says how it ended. Throws nothing.
void stampDocument(StampJob& job) noexcept;

}  // namespace kelvarion::document
