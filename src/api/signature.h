// Signatures through the UTF-8 interface: a kelvarion_signature checked and
// drawn in one pass (every segment on the canvas, then one reduction), as
// an ink image or as a vector document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/render.h"
#include "api/seal_context.h"
#include "handwriting/handwriting_canvas.h"
#include "kelvarion_seal.h"

namespace kelvarion::api {

struct SignatureRequest {
    int32_t width = 0;   // image pixels
    int32_t height = 0;
    uint32_t colour = 0;  // COLORREF
    uint32_t dpi = 0;
    std::vector<handwriting::Segment> segments;
};

// Checks a signature and copies it; throws a Failure naming the first bad
// field, each name after `prefix` ("signature." inside a stamp). The image
// may be at most 1,000,000 pixels either way and 1 GiB, a segment's ends
// within 1,000,000,000 pixels of the origin (so that the canvas's doubled
// coordinates stay inside 32 bits) and its pen 0 to 1,000,000 pixels wide.
SignatureRequest describeSignature(const kelvarion_signature* signature, const std::string& prefix = "");

// The signature's ink image in the context's output DC, drawn in one pass;
// `bytesPerPixel` is that of the image the caller makes of it (RGBA: 4),
// held to the 1 GiB limit too.
RenderedSeal renderSignature(SealContext& context, const SignatureRequest& request, uint32_t bytesPerPixel);

// The signature as an SVG (UTF-8) or PDF document.
std::string signatureDocument(const SignatureRequest& request, bool pdf);

}  // namespace kelvarion::api
