// The stamping module's exports for signatures (stamp_module_posix.cpp
// calls them): completing a prepared signature, verifying a document's.
#include <cstring>
#include <string>
#include <type_traits>

#include "document/pdf/signature_jobs.h"
#include "document/stamp_module.h"

namespace {

// One template serves both jobs because each carries status and message directly, where a StampJob
// keeps them in its outcome. On false the job already holds its failure, so the caller has nothing
// left to report.
template <typename Job>
bool sameVersion(const char* version, Job* job) {
    if (std::strcmp(version, KELVARION_VERSION_STRING) == 0) return true;
    job->status = KELVARION_ERROR_UNAVAILABLE;
    job->message = std::string("the stamping module is of kelvarion ") + KELVARION_VERSION_STRING +
                   ", the library of " + version + ": install them together";
    return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void kelvarion_document_complete(
    const char* version, kelvarion::document::CompletionJob* job) noexcept {
    // On a mismatch the signing code is not entered, and the job goes back with the status and
    // message sameVersion wrote.
    if (sameVersion(version, job)) kelvarion::document::completeSignature(*job);
}

extern "C" __attribute__((visibility("default"))) void kelvarion_document_verify(
    const char* version, kelvarion::document::VerificationJob* job) noexcept {
    if (sameVersion(version, job)) kelvarion::document::verifySignatures(*job);
}

// Ties both exports to their entry types at compile time, since a lookup by name would not check
// their signatures.
static_assert(std::is_same_v<decltype(kelvarion_document_complete), kelvarion::document::CompletionEntry>);
static_assert(std::is_same_v<decltype(kelvarion_document_verify), kelvarion::document::VerificationEntry>);
