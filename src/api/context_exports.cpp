// The UTF-8 interface's version, statuses, contexts and emblems.
#include <cstring>
#include <new>

#include "api/exports.h"
#include "base/guarded_call.h"
#if !defined(_WIN32)
#include "kelvarion.h"  // LoadHostBitmap
#endif

using namespace kelvarion;

extern "C" {

KELVARION_SEAL_API const char* kelvarion_version(void) noexcept { return KELVARION_VERSION_STRING; }

KELVARION_SEAL_API const char* kelvarion_status_name(kelvarion_status status) noexcept {
    switch (status) {
        case KELVARION_OK: return "ok";
        case KELVARION_ERROR_BAD_ARGUMENT: return "bad argument";
        case KELVARION_ERROR_SIZE_LIMIT: return "size limit";
        case KELVARION_ERROR_FONT_NOT_FOUND: return "font not found";
        case KELVARION_ERROR_OUT_OF_MEMORY: return "out of memory";
        case KELVARION_ERROR_UNKNOWN_EMBLEM: return "unknown emblem";
        case KELVARION_ERROR_NOT_FOUND: return "not found";
        case KELVARION_ERROR_IO: return "input/output error";
        case KELVARION_ERROR_DRAWING: return "drawing refused";
        case KELVARION_ERROR_BAD_DOCUMENT: return "bad document";
        case KELVARION_ERROR_UNAVAILABLE: return "unavailable";
    }
    // Reached by a number that is none of the statuses above, so the result is never null.
    return "unknown status";
}

// No context exists yet to carry a message, so failures are told by the status alone. The output
// is nulled before any work and set only when the context is complete.
KELVARION_SEAL_API kelvarion_status kelvarion_context_create(kelvarion_context** context) noexcept {
    if (context == nullptr) return KELVARION_ERROR_BAD_ARGUMENT;
    *context = nullptr;
    auto* made = new (std::nothrow) kelvarion_context;
    if (made == nullptr) return KELVARION_ERROR_OUT_OF_MEMORY;
    try {
        // A plain false is reported as a drawing error, while any exception counts as lack of
        // memory; both paths delete the half-made context.
        if (!api::createSealContext(made->seal)) {
            delete made;
            return KELVARION_ERROR_DRAWING;
        }
        // This points into the context itself, so the object must stay at its address: a copied or
        // moved context would still refer to the old one's stamp.
        made->seal.stampCache = &made->stamp;
    } catch (...) {
        delete made;
        return KELVARION_ERROR_OUT_OF_MEMORY;
    }
    *context = made;
    return KELVARION_OK;
}

KELVARION_SEAL_API void kelvarion_context_free(kelvarion_context* context) noexcept {
    if (context == nullptr) return;
    // The drawing resources are released while the object holding them still exists. The call is
    // wrapped because an exception leaving a noexcept function ends the program.
    guardedCall([&] { api::freeSealContext(context->seal); });
    delete context;
}

KELVARION_SEAL_API const char* kelvarion_context_message(const kelvarion_context* context) noexcept {
    // The text lies inside the context, so it must be read before the context is freed.
    return context == nullptr ? "no context" : context->message;
}

// The pixels are converted into a bitmap of the context's, so the caller's buffer is not needed
// after the call. Numbers start at 1, being the length of the list after the append.
KELVARION_SEAL_API kelvarion_status kelvarion_emblem_add_rgba(kelvarion_context* context, uint32_t width,
                                                             uint32_t height, const uint8_t* rgba, size_t stride,
                                                             uint32_t* number) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(number, "number");
        if (rgba == nullptr) api::badArgument("rgba", "null");
        if (width == 0 || height == 0) api::badArgument(width == 0 ? "width" : "height", "0 pixels");
        // The side limits come first: they keep the 64-bit product from overflowing and let both
        // sides fit the int32_t casts below. 16384 x 16384 pixels are exactly 1 GiB and pass; one
        // more column is refused.
        if (width > INT32_MAX || height > INT32_MAX ||
            static_cast<uint64_t>(width) * height * 4 > (uint64_t{1} << 30)) {
            api::fail(KELVARION_ERROR_SIZE_LIMIT, "emblem: " + std::to_string(width) + " x " +
                                                      std::to_string(height) + " pixels; at most 1 GiB of them");
        }
        if (stride < static_cast<size_t>(width) * 4) api::badArgument("stride", "shorter than a row of pixels");
        api::SealContext& seal = context->seal;
        // The new number is the present size plus one, so this check keeps it below
        // KELVARION_EMBLEM_STAR.
        if (seal.emblems.size() >= KELVARION_EMBLEM_STAR - 1) {
            api::fail(KELVARION_ERROR_SIZE_LIMIT, "emblem: the context holds as many emblems as it can");
        }
        uint8_t* bits = nullptr;
        const HBITMAP bitmap = api::makeOwnBitmap(seal, static_cast<int32_t>(width), static_cast<int32_t>(height), &bits);
        if (bitmap == nullptr) api::fail(KELVARION_ERROR_OUT_OF_MEMORY, "emblem: no memory for its bitmap");
        // B G R 0 words; a fully transparent pixel is paper, as white is.
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* source = rgba + static_cast<size_t>(y) * stride;
            // Four bytes a pixel keep each row a multiple of four, so the bitmap's rows need no
            // padding, whatever stride the source has.
            uint8_t* row = bits + static_cast<size_t>(y) * width * 4;
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = source + 4 * static_cast<size_t>(x);
                const bool clear = p[3] == 0;
                // Only alpha 0 turns a pixel white; any other alpha is dropped without blending.
                // R=200, G=10, B=20 at alpha 128 is stored as 20, 10, 200, 0.
                row[4 * x] = clear ? 0xFF : p[2];
                row[4 * x + 1] = clear ? 0xFF : p[1];
                row[4 * x + 2] = clear ? 0xFF : p[0];
                row[4 * x + 3] = 0;
            }
        }
        if (!seal.emblems.append(bitmap)) api::fail(KELVARION_ERROR_OUT_OF_MEMORY, "emblem: the list cannot grow");
        *number = static_cast<uint32_t>(seal.emblems.size());
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_emblem_add_bmp_file(kelvarion_context* context, const char* path,
                                                                 uint32_t* number) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(number, "number");
        if (path == nullptr || path[0] == '\0') api::badArgument("path", path == nullptr ? "null" : "empty");
        api::SealContext& seal = context->seal;
        // Checked before the file is read, so a full list costs no loading.
        if (seal.emblems.size() >= KELVARION_EMBLEM_STAR - 1) {
            api::fail(KELVARION_ERROR_SIZE_LIMIT, "emblem: the context holds as many emblems as it can");
        }
#if defined(_WIN32)
        // On Windows even a valid call ends here, after the argument and limit checks.
        api::fail(KELVARION_ERROR_UNAVAILABLE, "path: this build of the library reads no BMP files");
#else
        // The reader of the host functions: regular files only, its size
        // bounded before it is read.
        const HBITMAP bitmap = LoadHostBitmap(path);
        // A missing file and an unsupported format both arrive as null, so one message covers
        // them.
        if (bitmap == nullptr) {
            api::badArgument("path", "\"" + std::string(path) +
                                         "\" is not an uncompressed BMP file of 1, 4, 8, 24 or 32 bits per pixel "
                                         "that can be read");
        }
        // Until this list holds the bitmap nothing else owns it, so a failed append has to delete
        // it here.
        if (!seal.ownBitmaps.append(bitmap)) {
            DeleteHostBitmap(bitmap);
            api::fail(KELVARION_ERROR_OUT_OF_MEMORY, "emblem: the list cannot grow");
        }
        // By now ownBitmaps holds the bitmap, so a failure here must not delete it as well.
        if (!seal.emblems.append(bitmap)) api::fail(KELVARION_ERROR_OUT_OF_MEMORY, "emblem: the list cannot grow");
        *number = static_cast<uint32_t>(seal.emblems.size());
#endif
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_emblem_remove(kelvarion_context* context, uint32_t number) noexcept {
    return api::guarded(context, [&] {
        // False means that the number names no emblem of this context, and is reported as an
        // unknown emblem.
        if (!api::removeEmblem(context->seal, number)) {
            api::fail(KELVARION_ERROR_UNKNOWN_EMBLEM,
                      "number: " + std::to_string(number) + " is not an emblem registered on the context");
        }
    });
}

KELVARION_SEAL_API uint32_t kelvarion_emblem_count(const kelvarion_context* context) noexcept {
    if (context == nullptr) return 0;
    // The list also counts removed emblems, so they are subtracted: a size of 3 with 1 removed
    // gives 2. The count is therefore not the highest number in use.
    return static_cast<uint32_t>(context->seal.emblems.size() - context->seal.removedEmblems);
}

}  // extern "C"
