// The UTF-8 interface's signatures: strokes drawn in one pass as an image
// or a document.
#include <new>

#include "api/exports.h"
#include "api/image.h"
#include "api/signature.h"

using namespace kelvarion;

extern "C" {

// Outputs and format are checked before the signature is read or anything is drawn, so a bad call
// costs no drawing.
KELVARION_SEAL_API kelvarion_status kelvarion_render_signature(kelvarion_context* context,
                                                              const kelvarion_signature* signature,
                                                              kelvarion_format format,
                                                              kelvarion_image** image) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(image, "image");
        api::requireImageFormat(format);
        const api::SignatureRequest request = api::describeSignature(signature);
        // The byte count feeds the size limit: 4 for RGBA, 1 for the other formats.
        const api::RenderedSeal rendered =
            api::renderSignature(context->seal, request, format == KELVARION_FORMAT_RGBA ? 4 : 1);
        // Reading through `signature` is allowed because describeSignature has already thrown on
        // null. The colour given is the caller's 0xRRGGBB, not the COLORREF in the request.
        kelvarion_image* made = api::makeImage(rendered, format, signature->colour, signature->dpi);
        // Thrown before the assignment below, so *image receives only a finished image.
        if (made == nullptr) throw std::bad_alloc();
        *image = made;
    });
}

// The context serves only to guard the call here; the document is recorded without its drawing
// surfaces.
KELVARION_SEAL_API kelvarion_status kelvarion_render_signature_document(kelvarion_context* context,
                                                                       const kelvarion_signature* signature,
                                                                       kelvarion_document_format document_format,
                                                                       uint8_t** data, size_t* size) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(data, "data");
        api::requireOutput(size, "size");
        api::requireDocumentFormat(document_format);
        // The signature is checked and the whole document built before handOutDocument runs, so a
        // failure in either leaves nothing to hand out.
        api::handOutDocument(
            api::signatureDocument(api::describeSignature(signature), document_format == KELVARION_DOCUMENT_PDF), data,
            size);
    });
}

}  // extern "C"
