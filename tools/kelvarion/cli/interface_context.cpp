/*
 * Holds the library context that the command's calls share and turns failures into OperationError.
 * A failed call leaves its message in that context, so it must be read before another call is made
 * on it.
 */
#include "cli/interface_context.h"

#include <memory>

#include "cli/errors.h"

namespace kelvarion::cli {

namespace {

struct ContextDeleter {
    void operator()(kelvarion_context* context) const { kelvarion_context_free(context); }
};

}  // namespace

kelvarion_context* interfaceContext() {
    // If creation throws, the static stays uninitialised and the next call tries again. The error
    // text is fixed because interfaceMessage would itself need the context.
    static const std::unique_ptr<kelvarion_context, ContextDeleter> context = [] {
        kelvarion_context* made = nullptr;
        if (kelvarion_context_create(&made) != KELVARION_OK) {
            throw OperationError("the library could not create a drawing context");
        }
        return std::unique_ptr<kelvarion_context, ContextDeleter>(made);
    }();
    return context.get();
}

std::string interfaceMessage() { return kelvarion_context_message(interfaceContext()); }

std::string imageFile(const kelvarion_image& image, kelvarion_file_format format) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (kelvarion_image_encode(interfaceContext(), &image, format, &data, &size) != KELVARION_OK) {
        const char* kind = format == KELVARION_FILE_PNG ? "PNG" : format == KELVARION_FILE_BMP ? "BMP" : "Base64";
        throw OperationError(std::string("cannot make the ") + kind + " image: " + interfaceMessage());
    }
    // Copied by size, since image data may hold zero bytes; the library's buffer can then be
    // freed.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    kelvarion_bytes_free(data);
    return bytes;
}

}  // namespace kelvarion::cli
