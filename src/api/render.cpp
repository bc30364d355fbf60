/*
 * Turns a checked seal request into the renderer's ink pixels or into a finished SVG or PDF
 * document. Both ways run through prepare, which refuses a request before the seal is drawn: it
 * works out and limits the sizes, looks up the emblem, makes the star if asked for, and looks for
 * the glyphs. What it settles reaches the drawing step in a Prepared on the stack of the calling
 * function. A refusal leaves as a thrown failure, so a returned result has passed the checks and
 * the drawing layer.
 */
#include "api/render.h"

#include "document/vector_seal.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "api/failure.h"
#include "api/utf8.h"
#include "ink/ink_canvas.h"
#include "parameters/convert_text.h"
#include "seal/layout.h"
#include "seal/render_seal.h"

namespace kelvarion::api {

using namespace gdi;

namespace {

// An emblem list of one entry for the star, freed on the way out.
struct OneEmblem {
    // Releasing the list drops its entry, not the bitmap, which stays with the context as its star
    // for the next render.
    seal::EmblemList list;
    ~OneEmblem() { list.release(); }
};

// The canvas has twice the seal's pixels each way at one bit apiece, in rows of whole 32-bit
// words; the ink image takes one byte per pixel in rows padded to 4. A canvas of 1000 x 1000 needs
// 128 bytes a row, 128000 in all, against 500 x 500 = 250000 for the ink image and 1000000 for a
// result of 4 bytes per pixel.
void checkSizes(const seal::SealGeometry& g, uint32_t bytesPerPixel) {
    // Halved lengths stay below 2^31, so even width x height x 4 fits in 64 bits and the limit is
    // compared with unwrapped numbers.
    const auto canvasWidth = static_cast<uint64_t>(static_cast<uint32_t>(g.canvasWidth));
    const auto canvasHeight = static_cast<uint64_t>(static_cast<uint32_t>(g.canvasHeight));
    const uint64_t width = canvasWidth / 2;
    const uint64_t height = canvasHeight / 2;
    const uint64_t canvasBytes = (canvasWidth + 31) / 32 * 4 * canvasHeight;
    const uint64_t imageBytes = ((width + 3) & ~uint64_t{3}) * height;
    const uint64_t resultBytes = width * height * bytesPerPixel;
    const uint64_t largest = std::max({canvasBytes, imageBytes, resultBytes});
    if (largest > kMaxImageBytes) {
        fail(KELVARION_ERROR_SIZE_LIMIT, "the seal would be " + std::to_string(width) + " x " + std::to_string(height) +
                                             " pixels, " + std::to_string(largest) +
                                             " bytes for one of its images; at most 1 GiB (1073741824 bytes)");
    }
}

// Every character of every text the shape draws must be in some font: the
// drawing layer would leave it out without a word, and a seal missing a
// character is a wrong seal.
void checkGlyphs(SealContext& context, const SealRequest& request, const seal::SealGeometry& g) {
    const HDC dc = context.context.canvasDc;
    for (const seal::TextPlace& text : seal::placeTexts(g, request.shape)) {
        if (text.content.empty()) continue;
        if (!ink::selectFont(dc, text.face, 2, 16, 0.0, text.weight, g.fontCharSet)) {
            fail(KELVARION_ERROR_DRAWING, "the drawing layer refused a font in the face " + utf16ToUtf8(text.face));
        }
        uint16_t indices[parameters::kTextCapacity];
        const DWORD result = gdi::GetGlyphIndicesW(dc, text.content.data(), static_cast<int>(text.content.size()),
                                                   indices, GGI_MARK_NONEXISTING_GLYPHS);
        if (result == GDI_ERROR) fail(KELVARION_ERROR_DRAWING, "the drawing layer could not look up glyphs");
        // Goes by characters, not units: for a surrogate pair the index at its first unit decides.
        for (const seal::CharacterPlace& c : text.characters) {
            if (indices[c.unitOffset] != 0xFFFF) continue;
            char32_t code = text.content[c.unitOffset];
            // Joins a surrogate pair for the message: D842 DFB7 gives 0x10000 + (0x42 << 10) +
            // 0x3B7 = U+20BB7.
            if (c.unitCount == 2) code = 0x10000 + ((code - 0xD800) << 10) + (text.content[c.unitOffset + 1] - 0xDC00);
            const std::string face = text.face.empty() ? std::string("宋体") : utf16ToUtf8(text.face);
            const std::string field = text.text == seal::kSequenceText ? "sequence" : "text" + std::to_string(text.text);
            fail(KELVARION_ERROR_FONT_NOT_FOUND, field + ": no installed font has " + describeCodePoint(code) +
                                                     " (asked for the face " + face + ")");
        }
    }
}

}  // namespace

namespace {

// What a render draws with: the block, its emblem list (the context's, or
// the standard star alone), checked as every render checks them.
struct Prepared {
    // A copy, because prepare rewrites its emblem number for the star while the request stays as
    // given.
    parameters::SealParameters block;
    OneEmblem star;
    // Points into the context or at the list in `star` of this same object, so a filled Prepared
    // must not be copied or moved; prepare takes it by reference for that reason.
    const seal::EmblemList* emblems = nullptr;
};

void prepare(SealContext& context, const SealRequest& request, uint32_t bytesPerPixel, Prepared& prepared) {
    if (!context.context.ready()) fail(KELVARION_ERROR_DRAWING, "the context has no drawing surfaces");
    const seal::SealGeometry geometry = seal::convertGeometry(request.block, nullptr, &request.extension);
    // Comes first so that an oversized seal is refused before a star bitmap is made for it.
    checkSizes(geometry, bytesPerPixel);

    checkEmblem(context, request);
    prepared.block = request.block;
    prepared.emblems = &context.emblems;
    if (request.emblem == KELVARION_EMBLEM_STAR) {
        const HBITMAP bitmap = contextStar(context, starSide(geometry.emblemSize));
        if (bitmap == nullptr || !prepared.star.list.append(bitmap)) {
            fail(KELVARION_ERROR_OUT_OF_MEMORY, "emblem: the star could not be made");
        }
        prepared.emblems = &prepared.star.list;
        // The star is alone in its list, so its number is 1 there, however many emblems the
        // context has.
        prepared.block.emblemNumber = 1;
    }
    checkGlyphs(context, request, geometry);
}

}  // namespace

void checkEmblem(const SealContext& context, const SealRequest& request) {
    if (request.emblem != KELVARION_EMBLEM_STAR && request.emblem > context.emblems.size()) {
        fail(KELVARION_ERROR_UNKNOWN_EMBLEM,
             "emblem: " + std::to_string(request.emblem) + ", but the context has " +
                 std::to_string(context.emblems.size()) + " emblem" + (context.emblems.size() == 1 ? "" : "s") +
                 " registered (or use KELVARION_EMBLEM_STAR)");
    }
    // Needs the range check above, since it reads entry number - 1. With 3 emblems, number 4 fails
    // above, while number 2 after its removal finds a null entry here. Number 0 stands for no
    // entry and passes both.
    if (request.emblem != KELVARION_EMBLEM_STAR && request.emblem != 0 &&
        context.emblems.at(request.emblem - 1) == nullptr) {
        fail(KELVARION_ERROR_UNKNOWN_EMBLEM, "emblem: " + std::to_string(request.emblem) + " was removed from the context");
    }
}

void checkLayoutRequest(const SealContext& context, const SealRequest& request) {
    // At 1 byte per pixel the result is never larger than the padded ink image, so the canvas and
    // that image decide.
    checkSizes(seal::convertGeometry(request.block), 1);
    checkEmblem(context, request);
}

RenderedSeal renderRequest(SealContext& context, const SealRequest& request, uint32_t bytesPerPixel) {
    Prepared prepared;
    prepare(context, request, bytesPerPixel, prepared);
    RenderedSeal rendered;
    uint8_t* pixels = nullptr;
    if (seal::renderSeal(context.context, *prepared.emblems, request.shape, prepared.block, &pixels,
                         &rendered.width, &rendered.height, context.stampCache, &request.extension) == nullptr) {
        fail(KELVARION_ERROR_DRAWING, "the drawing layer refused a bitmap, pen or font of the seal");
    }
    rendered.pixels = pixels;
    return rendered;
}

std::string renderDocument(SealContext& context, const SealRequest& request, bool pdf) {
    Prepared prepared;
    // A document is held to the pixel limits of an ink render as well, although it ends as
    // geometry.
    prepare(context, request, 1, prepared);
    document::VectorSeal recorded;
    if (!document::recordSeal(context.context.emblemDc, *prepared.emblems, request.shape, prepared.block,
                              recorded, &request.extension)) {
        fail(KELVARION_ERROR_DRAWING, "the drawing layer refused a pen or font of the seal");
    }
    return pdf ? document::writePdf(recorded) : document::writeSvg(recorded);
}

}  // namespace kelvarion::api
