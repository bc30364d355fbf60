// The UTF-8 interface's descriptions, rendering and images.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "api/exports.h"
#include "api/files.h"
#include "api/image.h"
#include "api/layout.h"
#include "api/render.h"
#include "api/seal_description.h"

using namespace kelvarion;

namespace {

// Findings are released with free, so makeFindings has to return a block from malloc. The deleter
// covers the time between making them and handing them to the caller.
struct FindingsDeleter {
    void operator()(kelvarion_findings* findings) const { std::free(findings); }
};

// kelvarion_render and kelvarion_render_checked. (One export calling the
// other would go through the dynamic linker, to another loaded copy of the
// library if there is one.)
void renderChecked(kelvarion_context* context, const kelvarion_seal* seal, kelvarion_format format,
                   kelvarion_image** image, kelvarion_findings** findings) {
    // The output pointer and the format are looked at before the description, so a mistake in
    // either costs no render.
    api::requireOutput(image, "image");
    api::requireImageFormat(format);
    const api::SealRequest request = api::describeSeal(seal);
    // The size limit has to cover the image made below: 4 bytes per pixel for RGBA, 1 for the
    // other formats.
    const api::RenderedSeal rendered =
        api::renderRequest(context->seal, request, format == KELVARION_FORMAT_RGBA ? 4 : 1);
    // Makes the image while the rendered pixels are still there: they belong to the context, which
    // is used again for the findings. From here on the image frees itself if a later step throws.
    std::unique_ptr<kelvarion_image, void (*)(kelvarion_image*)> made(
        api::makeImage(rendered, format, seal->colour, seal->dpi), api::freeImage);
    if (!made) throw std::bad_alloc();
    std::unique_ptr<kelvarion_findings, FindingsDeleter> found;
    // Made before either output is set. If this throws, the caller has received nothing and the
    // image is freed; after it, only releases and assignments remain, which cannot fail.
    if (findings != nullptr) found.reset(api::makeFindings(context->seal, request));
    *image = made.release();
    if (findings != nullptr) *findings = found.release();
}

}  // namespace

extern "C" {

// Takes the size from the caller because the caller's structure may be shorter or longer than this
// library's. The result is a starting point, not yet a seal: its lengths are zero, and
// describeSeal refuses a seal whose first two measurements come to less than one pixel.
KELVARION_SEAL_API kelvarion_status kelvarion_seal_init_size(kelvarion_seal* seal, size_t size) noexcept {
    // The first version's description, this one's, or a later one's.
    if (seal == nullptr || !api::isDescriptionSize(size)) return KELVARION_ERROR_BAD_ARGUMENT;
    // Clears the caller's size, not sizeof(kelvarion_seal): a shorter structure is not overrun,
    // and the extra fields of a longer one become zero, as checkSize demands of them.
    std::memset(static_cast<void*>(seal), 0, size);
    seal->size = static_cast<uint32_t>(size);
    seal->shape = KELVARION_SHAPE_ROUND;
    seal->colour = 0xFF0000;
    seal->dpi = 300;
    return KELVARION_OK;
}

// Frees the one block and follows none of the pointers in it, so strings held in blocks of their
// own are not freed here. Null is allowed.
KELVARION_SEAL_API void kelvarion_seal_free(kelvarion_seal* seal) noexcept { std::free(seal); }

// The work runs inside guarded because the helpers report failure by throwing, and an exception
// leaving a noexcept function would end the process.
KELVARION_SEAL_API kelvarion_status kelvarion_render_checked(kelvarion_context* context, const kelvarion_seal* seal,
                                                            kelvarion_format format, kelvarion_image** image,
                                                            kelvarion_findings** findings) noexcept {
    return api::guarded(context, [&] { renderChecked(context, seal, format, image, findings); });
}

KELVARION_SEAL_API kelvarion_status kelvarion_render(kelvarion_context* context, const kelvarion_seal* seal,
                                                    kelvarion_format format, kelvarion_image** image) noexcept {
    // A null findings pointer makes renderChecked skip the findings altogether.
    return api::guarded(context, [&] { renderChecked(context, seal, format, image, nullptr); });
}

KELVARION_SEAL_API void kelvarion_image_free(kelvarion_image* image) noexcept { api::freeImage(image); }

KELVARION_SEAL_API kelvarion_status kelvarion_image_load(kelvarion_context* context, const char* path,
                                                        kelvarion_image** image) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(image, "image");
        if (path == nullptr) api::badArgument("path", "null");
        *image = api::loadInkImage(path);
    });
}

// The bytes are encoded into a vector first and handed out last, so a failed encoding leaves no
// buffer for the caller to free.
KELVARION_SEAL_API kelvarion_status kelvarion_image_encode(kelvarion_context* context, const kelvarion_image* image,
                                                          kelvarion_file_format file_format, uint8_t** data,
                                                          size_t* size) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(data, "data");
        api::requireOutput(size, "size");
        if (image == nullptr) api::badArgument("image", "null");
        const std::vector<uint8_t> bytes = api::encodeImage(*image, file_format);
        api::handOutBytes(bytes.data(), bytes.size(), data, size);
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_render_encode(kelvarion_context* context, const kelvarion_seal* seal,
                                                           kelvarion_file_format file_format, uint8_t** data,
                                                           size_t* size, kelvarion_findings** findings) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(data, "data");
        api::requireOutput(size, "size");
        // Refuses an unknown format before the seal is rendered, not after the work is done.
        if (file_format != KELVARION_FILE_PNG && file_format != KELVARION_FILE_BMP &&
            file_format != KELVARION_FILE_BMP_BASE64) {
            api::badArgument("file_format", std::to_string(static_cast<int>(file_format)) + " is not a file format");
        }
        const api::SealRequest request = api::describeSeal(seal);
        const api::RenderedSeal rendered = api::renderRequest(context->seal, request, 1);
        // The encoder gets an ink image of one byte per pixel, which is why the render above is
        // limited with 1.
        const std::unique_ptr<kelvarion_image, void (*)(kelvarion_image*)> image(
            api::makeImage(rendered, KELVARION_FORMAT_INK, seal->colour, seal->dpi), api::freeImage);
        if (!image) throw std::bad_alloc();
        const std::vector<uint8_t> bytes = api::encodeImage(*image, file_format);
        std::unique_ptr<kelvarion_findings, FindingsDeleter> found;
        if (findings != nullptr) found.reset(api::makeFindings(context->seal, request));
        // Comes after the findings are made, since they can still throw. If handing out the bytes
        // throws instead, the findings free themselves; once it has succeeded, nothing below can
        // fail.
        api::handOutBytes(bytes.data(), bytes.size(), data, size);
        if (findings != nullptr) *findings = found.release();
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_image_save(kelvarion_context* context, const kelvarion_image* image,
                                                        const char* path, kelvarion_file_format file_format) noexcept {
    return api::guarded(context, [&] {
        if (path == nullptr || path[0] == '\0') api::badArgument("path", path == nullptr ? "null" : "empty");
        if (image == nullptr) api::badArgument("image", "null");
        // Encoding comes before writing, so an image that cannot be encoded never touches the file
        // at the path.
        const std::vector<uint8_t> bytes = api::encodeImage(*image, file_format);
        const api::WriteNotice notice = api::writeFile(path, bytes.data(), bytes.size(), 0);
        // Reached only when writeFile returned, so the notice belongs to a write that did not
        // throw.
        api::setNotice(context, notice.text.c_str());
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_render_document(kelvarion_context* context, const kelvarion_seal* seal,
                                                             kelvarion_document_format document_format,
                                                             uint8_t** data, size_t* size) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(data, "data");
        api::requireOutput(size, "size");
        // Checked ahead of the render, because the line that draws takes every format other than
        // PDF as SVG.
        api::requireDocumentFormat(document_format);
        const api::SealRequest request = api::describeSeal(seal);
        api::handOutDocument(api::renderDocument(context->seal, request, document_format == KELVARION_DOCUMENT_PDF),
                             data, size);
    });
}

// Uses free, so the buffers given out through `data` have to come from malloc.
KELVARION_SEAL_API void kelvarion_bytes_free(uint8_t* data) noexcept { std::free(data); }

}  // extern "C"
