// The Windows build stamps no documents: its interface is the fifteen
// exports, and QPDF and libjpeg are not part of it.
#include "document/stamp_module.h"

namespace kelvarion::document {

void runStampJob(StampJob& job) {
    job.outcome.status = KELVARION_ERROR_UNAVAILABLE;
    job.outcome.message = "cannot stamp: this build of the library stamps no documents";
}

void runCompletionJob(CompletionJob& job) {
    job.status = KELVARION_ERROR_UNAVAILABLE;
    job.message = "cannot sign: this build of the library signs no documents";
}

void runVerificationJob(VerificationJob& job) {
    job.status = KELVARION_ERROR_UNAVAILABLE;
    job.message = "cannot verify: this build of the library verifies no documents";
}

}  // namespace kelvarion::document
