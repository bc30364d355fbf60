// Stamping runs in a module of its own, kelvarion-document.so, the one part
// of the library that links QPDF, libjpeg and the PDF and image code: the
// library loads it on the first stamping call, so that a host that only
// draws never maps them. It is looked for next to the library (the build
// tree, a Python package) and in the library's kelvarion/ folder (where the
// install puts it, <libdir>/kelvarion).
#pragma once

#include "document/stamp_job.h"

namespace kelvarion::document {

inline constexpr char kStampModuleName[] = "kelvarion-document.so";
inline constexpr char kStampModuleEntry[] = "kelvarion_document_stamp";

// The module's one export: runs the job if `version` (the library's
// KELVARION_VERSION_STRING) is the module's own
// (else fails it as KELVARION_ERROR_UNAVAILABLE), filling job->outcome.
extern "C" {
using StampModuleEntry = void(const char* version, StampJob* job) noexcept;
}

// Loads the module (once per process) and runs the job in it. A module that
// cannot be found or loaded fails the job as KELVARION_ERROR_UNAVAILABLE,
// naming where it looked; on Windows stamping is not built.
void runStampJob(StampJob& job);

// The module's two other exports, for signatures: completing a prepared
// one (two-step signing) and verifying a document's. They check the
// version as the stamping entry does and fill the job's status and message.
inline constexpr char kCompletionEntry[] = "kelvarion_document_complete";
inline constexpr char kVerificationEntry[] = "kelvarion_document_verify";
extern "C" {
using CompletionEntry = void(const char* version, CompletionJob* job) noexcept;
using VerificationEntry = void(const char* version, VerificationJob* job) noexcept;
}
void runCompletionJob(CompletionJob& job);
void runVerificationJob(VerificationJob& job);

}  // namespace kelvarion::document
