// The UTF-8 interface's signatures: strokes drawn in one pass as an image
// or a document.
#include <cstdlib>
#include <cstring>
#include <new>

#include "api/exports.h"
#include "api/image.h"
#include "api/signature.h"

using namespace kelvarion;

extern "C" {

KELVARION_SEAL_API kelvarion_status kelvarion_render_signature(kelvarion_context* context,
                                                              const kelvarion_signature* signature,
                                                              kelvarion_format format,
                                                              kelvarion_image** image) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(image, "image");
        if (format != KELVARION_FORMAT_INK && format != KELVARION_FORMAT_RGBA) {
            api::badArgument("format", std::to_string(static_cast<int>(format)) + " is not an image format");
        }
        const api::SignatureRequest request = api::describeSignature(signature);
        const api::RenderedSeal rendered =
            api::renderSignature(context->seal, request, format == KELVARION_FORMAT_RGBA ? 4 : 1);
        kelvarion_image* made = api::makeImage(rendered, format, signature->colour, signature->dpi);
        if (made == nullptr) throw std::bad_alloc();
        *image = made;
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_render_signature_document(kelvarion_context* context,
                                                                       const kelvarion_signature* signature,
                                                                       kelvarion_document_format document_format,
                                                                       uint8_t** data, size_t* size) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(data, "data");
        api::requireOutput(size, "size");
        if (document_format != KELVARION_DOCUMENT_SVG && document_format != KELVARION_DOCUMENT_PDF) {
            api::badArgument("document_format",
                             std::to_string(static_cast<int>(document_format)) + " is not a document format");
        }
        const std::string bytes = api::signatureDocument(api::describeSignature(signature),
                                                         document_format == KELVARION_DOCUMENT_PDF);
        auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
        if (copy == nullptr) throw std::bad_alloc();
        std::memcpy(copy, bytes.data(), bytes.size());
        copy[bytes.size()] = 0;
        *data = copy;
        *size = bytes.size();
    });
}

}  // extern "C"
