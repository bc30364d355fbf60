// The UTF-8 interface's signatures: two-step completion and verification
// (signing itself is kelvarion_stamp_file with a signer).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "api/exports.h"
#include "api/seal_description.h"
#include "api/signing.h"
#include "document/stamp_module.h"

using namespace kelvarion;

namespace {

// Refuses null and empty alike but names which one it was. An optional path must therefore be
// tested for null before it comes here.
std::string path(const char* value, const char* field) {
    if (value == nullptr || value[0] == '\0') api::badArgument(field, value == nullptr ? "null" : "empty");
    return value;
}

}  // namespace

extern "C" {

// Zeroes `size` bytes, not just the fields known here, so that a longer struct passes
// describeSigner's test for unknown fields. Runs without a context, so a bad argument is told by
// the status alone.
KELVARION_SEAL_API kelvarion_status kelvarion_signer_init_size(kelvarion_signer* signer, size_t size) noexcept {
    if (signer == nullptr || size < sizeof *signer || size > api::kMaxDescriptionSize) return KELVARION_ERROR_BAD_ARGUMENT;
    std::memset(static_cast<void*>(signer), 0, size);
    signer->size = static_cast<uint32_t>(size);
    return KELVARION_OK;
}

// Puts a signature value made elsewhere into a prepared document. The arguments are checked in
// full before the job runs, and the job reports through its status, not by throwing a Failure
// itself.
KELVARION_SEAL_API kelvarion_status kelvarion_signature_complete(kelvarion_context* context,
                                                                const kelvarion_signer* signer,
                                                                const char* prepared_path, const uint8_t* value,
                                                                size_t value_size, int32_t value_is_cms,
                                                                const char* output_path) noexcept {
    return api::guarded(context, [&] {
        document::CompletionJob job;
        job.inputPath = path(prepared_path, "prepared_path");
        job.outputPath = path(output_path, "output_path");
        if (value == nullptr || value_size == 0) api::badArgument("value", value == nullptr ? "null" : "empty");
        // A null signer leaves the job's own default in place, which is then judged by the
        // certificate rule below.
        if (signer != nullptr) job.signer = api::describeSigner(signer, "signer");
        // A ready CMS needs no certificate from the signer; a bare value does. The test also
        // covers a call without a signer.
        if (!value_is_cms && job.signer.certificates.empty()) {
            api::badArgument("signer.certificates", "needed: a signature value is checked against the signer's "
                                                    "certificate and put in a CMS with it");
        }
        // Copied with its length, so zero bytes inside the value do not cut it short.
        job.value.assign(reinterpret_cast<const char*>(value), value_size);
        job.valueIsCms = value_is_cms != 0;
        document::runCompletionJob(job);
        // The job's failure becomes a thrown one here, so that it leaves through the guard in the
        // same way as a bad argument.
        if (job.status != KELVARION_OK) api::fail(static_cast<kelvarion_status>(job.status), job.message);
    });
}

// A file whose signatures do not all hold still returns KELVARION_OK, with *all_valid set to 0;
// the status tells only whether the verification could be carried out. Callers must look at both.
KELVARION_SEAL_API kelvarion_status kelvarion_verify_file(kelvarion_context* context, const char* file_path,
                                                         const char* trust_path, int32_t json, uint8_t** report,
                                                         size_t* report_size, int32_t* all_valid) noexcept {
    return api::guarded(context, [&] {
        document::VerificationJob job;
        job.inputPath = path(file_path, "path");
        // Null means no trust path was given, whereas an empty one is refused by path().
        if (trust_path != nullptr) job.trustPath = path(trust_path, "trust_path");
        api::requireOutput(report, "report");
        api::requireOutput(report_size, "report_size");
        api::requireOutput(all_valid, "all_valid");
        job.json = json != 0;
        document::runVerificationJob(job);
        if (job.status != KELVARION_OK) api::fail(static_cast<kelvarion_status>(job.status), job.message);
        // One byte more than the report is taken for a closing zero: a report of 10 bytes takes
        // 11, while *report_size says 10.
        auto* copy = static_cast<uint8_t*>(std::malloc(job.report.size() + 1));
        // The outputs are assigned only after this point, so a failed allocation hands out no
        // partial report.
        if (copy == nullptr) throw std::bad_alloc();
        std::memcpy(copy, job.report.c_str(), job.report.size() + 1);
        *report = copy;
        *report_size = job.report.size();
        *all_valid = job.allValid ? 1 : 0;
    });
}

}  // extern "C"
