// Rendering a checked description on a seal context: the emblem resolved,
// the sizes held to the 1 GiB limit, every character of the texts found in
// a font, and the seal drawn by the same renderer as MakeSeal.
#pragma once

#include <cstdint>
#include <string>

#include "api/seal_context.h"
#include "api/seal_description.h"

namespace kelvarion::api {

// The ink image the renderer left in the context's output DC: bottom-up,
// rows padded to 4 bytes; valid until the context draws again.
struct RenderedSeal {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// Largest image, canvas or pixel buffer a render makes.
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;

// Throws UNKNOWN_EMBLEM for an emblem number the context has not
// registered.
void checkEmblem(const SealContext& context, const SealRequest& request);

// What a layout of the request is checked for: what a render checks, less
// the glyphs (the size limit for an ink image, the emblem).
void checkLayoutRequest(const SealContext& context, const SealRequest& request);

// Renders the request; throws a Failure (unknown emblem, size limit, font
// not found, drawing refused). `bytesPerPixel` is that of the image the
// caller will make from it, which the size limit covers too.
RenderedSeal renderRequest(SealContext& context, const SealRequest& request, uint32_t bytesPerPixel);

// The same seal as an SVG document (UTF-8) or a PDF document, its drawing
// recorded as geometry, at the seal's size in millimetres.
std::string renderDocument(SealContext& context, const SealRequest& request, bool pdf);

}  // namespace kelvarion::api
