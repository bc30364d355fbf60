/*
 * Answers questions about a seal's layout: where each text and character lies, what the layout
 * check finds, and which sizes make the arc texts fit. All three entry points run
 * checkLayoutRequest first, then work on the request's block and extension. Two of them return a
 * single malloc'd block with everything inside; fitSeal changes fields of the caller's seal
 * instead. Layout lengths come from a canvas twice the image's size and are halved on the way out,
 * and character positions in UTF-16 units become UTF-8 byte offsets.
 */
#include "api/layout.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include <string>

#include "api/failure.h"
#include "api/render.h"
#include "base/utf8.h"
#include "seal/layout.h"
#include "seal/layout_check.h"

namespace kelvarion::api {

namespace {

// The canvas has twice the image's pixels each way, so a canvas position of 301 is 150.5 in the
// image.
constexpr double kImagePixel = 0.5;  // of a canvas pixel

// The UTF-8 byte offset of each UTF-16 unit offset of a text, and its end.
std::vector<uint32_t> byteOffsets(std::u16string_view text) {
    // One entry more than there are units, so that the end of the last character can be looked up
    // too.
    std::vector<uint32_t> offsets(text.size() + 1, 0);
    uint32_t bytes = 0;
    for (std::size_t i = 0; i < text.size();) {
        offsets[i] = bytes;
        // A surrogate pair is converted as one character, since its halves have no UTF-8 form of
        // their own. Its second unit gets the offset after the pair. For a 1-byte letter, a pair
        // of 4 bytes and a 3-byte character the offsets are 0, 1, 5, 5, 8.
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        const std::size_t units = pair ? 2 : 1;
        bytes += static_cast<uint32_t>(utf8::fromUtf16(text.substr(i, units)).size());
        if (pair) offsets[i + 1] = bytes;
        i += units;
    }
    offsets[text.size()] = bytes;
    return offsets;
}

}  // namespace

kelvarion_layout* makeLayout(const SealContext& context, const SealRequest& request) {
    checkLayoutRequest(context, request);
    const seal::SealGeometry geometry = seal::convertGeometry(request.block, nullptr, &request.extension);
    const seal::SealLayout placed = seal::layOutSeal(geometry, request.shape);

    // The characters of all texts share one array behind the layout, so they are counted before
    // the block is allocated.
    std::size_t characterCount = 0;
    for (const seal::TextPlace& text : placed.texts) characterCount += text.characters.size();
    const std::size_t bytes = sizeof(kelvarion_layout) + characterCount * sizeof(kelvarion_layout_character);
    auto* block = static_cast<uint8_t*>(std::malloc(bytes));
    if (block == nullptr) throw std::bad_alloc();
    // The zeroes are relied on: text_count is counted up from 0 below, and the emblem fields stay
    // 0 when no emblem is placed.
    std::memset(block, 0, bytes);
    auto* layout = reinterpret_cast<kelvarion_layout*>(block);
    static_assert(sizeof(kelvarion_layout) % alignof(kelvarion_layout_character) == 0);
    layout->characters =
        characterCount == 0 ? nullptr : reinterpret_cast<kelvarion_layout_character*>(block + sizeof(kelvarion_layout));

    layout->character_count = characterCount;
    // The cast drops a half pixel: a canvas 301 wide gives 150.
    layout->width = static_cast<uint32_t>(placed.canvasWidth / 2);
    layout->height = static_cast<uint32_t>(placed.canvasHeight / 2);
    const seal::SealOutline& outline = placed.outline;
    layout->outline = outline.ellipse ? KELVARION_OUTLINE_ELLIPSE : KELVARION_OUTLINE_POLYGON;
    layout->centre_x = outline.centreX * kImagePixel;
    layout->centre_y = outline.centreY * kImagePixel;
    layout->radius_x = outline.radiusX * kImagePixel;
    layout->radius_y = outline.radiusY * kImagePixel;
    layout->corner_count = outline.cornerCount;
    for (std::size_t i = 0; i < 2 * outline.cornerCount; ++i) layout->corners[i] = outline.corners[i] * kImagePixel;
    layout->border = outline.border * kImagePixel;
    if (request.shape == KELVARION_SHAPE_ROUND && request.emblem != 0) {
        layout->emblem_x = placed.emblemLeft * kImagePixel;
        layout->emblem_y = placed.emblemTop * kImagePixel;
        layout->emblem_size = placed.emblemSide * kImagePixel;
    }

    // Runs on across the texts, so each text's characters are a slice of the shared array: texts
    // of 5 and 3 characters start at 0 and 5.
    std::size_t next = 0;
    for (const seal::TextPlace& text : placed.texts) {
        if (layout->text_count == std::size(layout->texts)) break;  // no shape draws more
        kelvarion_layout_text& t = layout->texts[layout->text_count++];
        t.text = text.text;
        t.path = text.run == seal::TextRun::Arc    ? KELVARION_PATH_ARC
                 : text.run == seal::TextRun::Line ? KELVARION_PATH_LINE
                                                   : KELVARION_PATH_COLUMN;
        t.weight = static_cast<int32_t>(text.weight);
        t.standing = text.standing ? 1 : 0;
        t.char_width = text.charWidth * kImagePixel;
        t.char_height = text.charHeight * kImagePixel;
        t.first_character = next;
        t.character_count = text.characters.size();
        const std::vector<uint32_t> offsets = byteOffsets(text.content);
        for (std::size_t k = 0; k < text.characters.size(); ++k) {
            const seal::CharacterPlace& c = text.characters[k];
            kelvarion_layout_character& out = layout->characters[next++];
            out.text = text.text;
            out.index = static_cast<uint32_t>(k);
            out.byte_offset = offsets[c.unitOffset];
            // The end offset less the start gives the bytes: in the example at byteOffsets, the
            // pair at unit 1 with 2 units gives 5 - 1 = 4.
            out.byte_length = offsets[c.unitOffset + c.unitCount] - offsets[c.unitOffset];
            // The centre here and the anchor below are separate points, both scaled to image
            // pixels; the rotation is copied unscaled.
            out.x = c.centreX * kImagePixel;
            out.y = c.centreY * kImagePixel;
            out.rotation = c.rotation;
            out.width = c.advance * kImagePixel;
            out.height = text.charHeight * kImagePixel;
            out.anchor_x = c.x * kImagePixel;
            out.anchor_y = c.y * kImagePixel;
        }
    }
    return layout;
}

// Finding nothing is a success: the list then has count 0 and a null array. Otherwise the block
// holds the list, the array and then the two strings of each finding, all freed together.
kelvarion_findings* makeFindings(const SealContext& context, const SealRequest& request) {
    checkLayoutRequest(context, request);
    const seal::SealGeometry geometry = seal::convertGeometry(request.block, nullptr, &request.extension);
    const std::vector<seal::Finding> found = seal::checkLayout(geometry, request.shape, request.emblem != 0);

    std::size_t bytes = sizeof(kelvarion_findings) + found.size() * sizeof(kelvarion_finding);
    // Each string is counted with its terminator, just as copy writes it below; the two must stay
    // in step, or the strings would overrun the block.
    for (const seal::Finding& f : found) bytes += f.fields.size() + 1 + f.message.size() + 1;
    auto* block = static_cast<uint8_t*>(std::malloc(bytes));
    if (block == nullptr) throw std::bad_alloc();
    std::memset(block, 0, bytes);
    auto* findings = reinterpret_cast<kelvarion_findings*>(block);
    static_assert(sizeof(kelvarion_findings) % alignof(kelvarion_finding) == 0);
    findings->count = found.size();
    findings->findings = found.empty() ? nullptr : reinterpret_cast<kelvarion_finding*>(block + sizeof(kelvarion_findings));
    char* text = reinterpret_cast<char*>(block + sizeof(kelvarion_findings) + found.size() * sizeof(kelvarion_finding));
    const auto copy = [&](const std::string& from) {
        char* start = text;
        std::memcpy(text, from.c_str(), from.size() + 1);
        text += from.size() + 1;
        return start;
    };
    for (std::size_t i = 0; i < found.size(); ++i) {
        const seal::Finding& f = found[i];
        kelvarion_finding& out = findings->findings[i];
        out.kind = static_cast<int32_t>(f.kind);
        out.text = f.text;
        out.other_text = f.otherText;
        out.character = static_cast<uint32_t>(f.character);
        out.other_character = static_cast<uint32_t>(f.otherCharacter);
        out.pairs = static_cast<uint32_t>(f.pairs);
        out.millimetres = f.millimetres;
        out.fit_helps = f.fitHelps ? 1 : 0;
        out.fields = copy(f.fields);
        out.message = copy(f.message);
    }
    return findings;
}

void fitSeal(const SealContext& context, const SealRequest& request, kelvarion_seal& seal) {
    checkLayoutRequest(context, request);
    // Fitting works on a copy, and the caller's seal is written only after it succeeded, so a
    // failure leaves the seal as it was.
    parameters::SealParameters fitted = request.block;
    if (!seal::fitArcTexts(fitted, &request.extension, request.shape)) {
        badArgument("shape", std::to_string(request.shape) + ": only a round seal has arc texts to fit");
    }
    // Only these six fields are handed back; the rest of the caller's seal is left alone.
    seal.text1CharWidth = fitted.text1CharWidth;
    seal.text1CharHeight = fitted.text1CharHeight;
    seal.text1ArcAngle = fitted.text1ArcAngle;
    seal.text3CharWidth = fitted.text3CharWidth;
    seal.text3CharHeight = fitted.text3CharHeight;
    seal.text3ArcAngle = fitted.text3ArcAngle;
}

}  // namespace kelvarion::api
