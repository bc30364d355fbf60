// The stamping module's one export, which the library calls
// (stamp_module_posix.cpp).
#include <cstring>
#include <type_traits>

#include "document/stamp_module.h"
#include "document/stamping/stamp_document.h"

extern "C" __attribute__((visibility("default"))) void kelvarion_document_stamp(
    const char* version, kelvarion::document::StampJob* job) noexcept {
    using namespace kelvarion::document;
    // The job is a C++ object shared by pointer between two separately built binaries, so the
    // version strings must match exactly. On a mismatch only the status and message are set, and
    // the document is never opened.
    if (std::strcmp(version, KELVARION_VERSION_STRING) != 0) {
        job->outcome.status = KELVARION_ERROR_UNAVAILABLE;
        job->outcome.message = std::string("cannot stamp: the stamping module is of kelvarion ") +
                               KELVARION_VERSION_STRING + ", the library of " + version + ": install them together";
        return;
    }
    stampDocument(*job);
}

// Compilation stops if the export's signature, noexcept included, drifts from StampModuleEntry.
static_assert(std::is_same_v<decltype(kelvarion_document_stamp), kelvarion::document::StampModuleEntry>);
