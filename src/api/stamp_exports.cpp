// The UTF-8 interface's stamping of documents.
#include <cstdlib>
#include <cstring>
#include <new>

#include "api/exports.h"
#include "api/seal_description.h"
#include "api/stamping.h"
#include "document/document_kind.h"

using namespace kelvarion;

namespace {

// Where the stamped document goes: a path, or a buffer handed out.
struct Output {
    // Exactly one of `path` and `data` is set once checkOutput has passed; `size` matters only
    // with `data`. The pointers are the caller's and are not owned here.
    const char* path;
    uint8_t** data;
    size_t* size;
};

// Has to run before run(), which tests each place on its own and writes through `size` without
// checking it again.
void checkOutput(const Output& output) {
    if (output.path != nullptr && output.data != nullptr) {
        api::badArgument("output_path", "given, and so is output_data: give one place for the stamped document");
    }
    if (output.path == nullptr && output.data == nullptr) {
        api::badArgument("output_path", "null, and so is output_data: give a place for the stamped document");
    }
    if (output.path != nullptr && output.path[0] == '\0') api::badArgument("output_path", "empty");
    if (output.data != nullptr) api::requireOutput(output.size, "output_size");
}

// The shared end of both stamping calls, which differ only in how they fill the job's input. The
// stamp is checked first, then the job runs, and results are handed out only if runStamp did not
// throw.
void run(kelvarion_context* context, const kelvarion_stamp* stamp, document::StampJob& job, const Output& output,
         uint32_t* notices) {
    const api::StampRequest request = api::describeStamp(stamp);
    if (output.path != nullptr) job.outputPath = output.path;
    api::runStamp(context->seal, request, job);
    if (output.data != nullptr) {
        // An empty result still asks for 1 byte, because malloc(0) may return null and would be
        // taken for a lack of memory. The size handed out stays 0.
        auto* copy = static_cast<uint8_t*>(std::malloc(job.outputBytes.empty() ? 1 : job.outputBytes.size()));
        if (copy == nullptr) throw std::bad_alloc();
        std::memcpy(copy, job.outputBytes.data(), job.outputBytes.size());
        *output.data = copy;
        *output.size = job.outputBytes.size();
    }
    // Reached only on success, so a failed call sets neither the notices nor the context's text
    // here.
    if (notices != nullptr) *notices = job.outcome.notices;
    api::setNotice(context, job.outcome.noticeText.c_str());
}

}  // namespace

extern "C" {

KELVARION_SEAL_API kelvarion_status kelvarion_stamp_init_size(kelvarion_stamp* stamp, size_t size) noexcept {
    // The first version's request ended before `signer`, the second's
    // before `quality`; a later caller's larger struct is zeroed to its
    // end, never past it.
    const bool earlier = size == KELVARION_STAMP_SIZE_1 || size == KELVARION_STAMP_SIZE_2;
    // An earlier struct must match one of its two known sizes exactly; any other size below the
    // present one is refused, as it would end in the middle of the fields.
    if (stamp == nullptr || size > api::kMaxDescriptionSize || (!earlier && size < sizeof *stamp)) {
        return KELVARION_ERROR_BAD_ARGUMENT;
    }
    std::memset(static_cast<void*>(stamp), 0, size);
    stamp->size = static_cast<uint32_t>(size);
    // Zero is not the wanted start for these two fields: describeStamp would take an opacity of 0
    // as it stands.
    stamp->corner = KELVARION_CORNER_BOTTOM_RIGHT;
    stamp->opacity = 1;
    return KELVARION_OK;
}

KELVARION_SEAL_API kelvarion_document_kind kelvarion_document_kind_of(const uint8_t* head, size_t size) noexcept {
    return static_cast<kelvarion_document_kind>(document::documentKind(head, size));
}

// Returns the context's own text, not a copy, and an empty string for a null context, so the
// result can be printed without a test.
KELVARION_SEAL_API const char* kelvarion_context_notice(const kelvarion_context* context) noexcept {
    return context == nullptr ? "" : context->notice;
}

KELVARION_SEAL_API kelvarion_status kelvarion_stamp_file(kelvarion_context* context, const kelvarion_stamp* stamp,
                                                        const char* input_path, const char* output_path,
                                                        uint8_t** output_data, size_t* output_size,
                                                        uint32_t* notices) noexcept {
    return api::guarded(context, [&] {
        // The tests on input and output come before the stamp is described, so a call with several
        // mistakes reports the path first.
        if (input_path == nullptr || input_path[0] == '\0') {
            api::badArgument("input_path", input_path == nullptr ? "null" : "empty");
        }
        const Output output{output_path, output_data, output_size};
        checkOutput(output);
        document::StampJob job;
        job.inputPath = input_path;
        run(context, stamp, job, output, notices);
    });
}

// The input is passed on by pointer and length and must stay in place until the call returns. A
// length of 0 is not refused at this point.
KELVARION_SEAL_API kelvarion_status kelvarion_stamp_bytes(kelvarion_context* context, const kelvarion_stamp* stamp,
                                                         const uint8_t* input, size_t input_size,
                                                         const char* output_path, uint8_t** output_data,
                                                         size_t* output_size, uint32_t* notices) noexcept {
    return api::guarded(context, [&] {
        if (input == nullptr) api::badArgument("input", "null");
        const Output output{output_path, output_data, output_size};
        checkOutput(output);
        // The job is left without an input path; the bytes take its place.
        document::StampJob job;
        job.inputData = input;
        job.inputSize = input_size;
        run(context, stamp, job, output, notices);
    });
}

}  // extern "C"
