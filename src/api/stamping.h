// Stamping documents through the UTF-8 interface: a kelvarion_stamp checked
// and turned into a job for the stamping module, with the mark (the seal or
// the signature) drawn on the context when the module asks for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/seal_context.h"
#include "api/signature.h"
#include "document/stamp_job.h"
#include "document/vector_seal.h"
#include "kelvarion_seal.h"

namespace kelvarion::api {

struct StampRequest {
    document::Placement placement;
    std::string pages = "1";
    bool across = false;
    double dpi = 0;
    int32_t quality = 0;  // a JPEG's, 0: the input's own
    bool copyIntoLinks = false;
    // The mark: a seal (checked as kelvarion_render checks it) or a signature.
    const kelvarion_seal* seal = nullptr;
    SignatureRequest signature;
    // A PDF signed as well (api/signing.cpp), and a signed one written anew.
    std::optional<document::SigningRequest> signing;
    bool allowRewrite = false;
    bool overAnnotations = false;
};

// Checks every field and builds the request; throws a Failure naming the
// first bad one.
StampRequest describeStamp(const kelvarion_stamp* stamp);

// Stamps the job's document (its input and output already set) with the
// request's mark; throws a Failure as the module reported it. The job's
// outcome keeps the notices.
void runStamp(SealContext& context, const StampRequest& request, document::StampJob& job);

}  // namespace kelvarion::api
