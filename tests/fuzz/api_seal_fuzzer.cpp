// The UTF-8 interface with whatever a new host may pass: a description of
// any declared size, any shape code, raw doubles for the measurements, any
// bytes as UTF-8 texts and face names, any emblem number (the star, one
// the input registers from its own pixels, or none), colour and
// resolution; rendered to ink or RGBA, then encoded as PNG or BMP, or drawn
// as SVG or PDF.
//
// Checked beyond "no crash": a call either succeeds with an image of the
// size it reports, every byte of which can be read (ASan sees the whole
// buffer), or fails with a status, a message and no image; encoded files
// and documents are non-empty; nothing leaks.
//
// As in the MakeSeal target, images of between 1.5 M pixels and the
// interface's refusal limit are skipped.
//
// The input: a flags byte (bit 0: the description's size is the next
// uint16 instead of its own, and a larger one is followed by the bytes of
// the later version's fields, zero where the input ends; bits 1-2: ink, RGBA, SVG or PDF; bit 3: encode
// as BMP instead of PNG; bit 4: register an emblem from the input; bit 5:
// null face and texts), shape (int32), the twenty measurements (doubles),
// emblem, colour and dpi (uint32), the face and the three texts, each
// ending at a zero byte; with bit 4, the emblem's width and height (one
// byte each) and its RGBA pixels.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "base/numeric.h"
#include "kelvarion_seal.h"
#include "seal/render_seal.h"

namespace {

using namespace kelvarion;

constexpr double kMaxDrawnPixels = 1.5e6;

kelvarion_context* g_context = nullptr;

void checkFailure(kelvarion_status status) {
    if (status == KELVARION_OK) return;
    const char* message = kelvarion_context_message(g_context);
    if (message == nullptr || message[0] == '\0') fuzz::fail("a failure without a message");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (kelvarion_context_create(&g_context) != KELVARION_OK) fuzz::fail("no context");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    const auto flags = input.take<uint8_t>();
    kelvarion_seal seal;
    kelvarion_seal_init(&seal);
    // A description is as long as its size says: a later version's is
    // longer than this one's.
    std::vector<uint8_t> later;
    if ((flags & 1) != 0) {
        seal.size = input.take<uint16_t>();
        if (seal.size > sizeof seal) {
            later = input.takeBytes(seal.size - sizeof seal);
            later.resize(seal.size - sizeof seal);
        }
    }
    seal.shape = input.take<int32_t>();
    double* m = &seal.width;
    for (int i = 0; i < 20; ++i) m[i] = input.take<double>();
    seal.emblem = input.take<uint32_t>();
    seal.colour = input.take<uint32_t>();
    seal.dpi = input.take<uint32_t>();
    const std::string face = input.takeString();
    const std::string text1 = input.takeString();
    const std::string text2 = input.takeString();
    const std::string text3 = input.takeString();
    const bool nullTexts = (flags & 32) != 0;
    seal.face = nullTexts ? nullptr : face.c_str();
    seal.text1 = nullTexts ? nullptr : text1.c_str();
    seal.text2 = text2.c_str();
    seal.text3 = nullTexts ? nullptr : text3.c_str();

    if ((flags & 16) != 0) {
        // A context keeps every emblem it was given: a fresh one now and
        // then keeps the fuzzer's memory flat.
        if (kelvarion_emblem_count(g_context) >= 64) {
            kelvarion_context_free(g_context);
            if (kelvarion_context_create(&g_context) != KELVARION_OK) fuzz::fail("no context");
        }
        const auto width = input.take<uint8_t>();
        const auto height = input.take<uint8_t>();
        std::vector<uint8_t> pixels = input.takeBytes(static_cast<std::size_t>(width) * height * 4);
        pixels.resize(static_cast<std::size_t>(width) * height * 4);
        uint32_t number = 0;
        const kelvarion_status added =
            kelvarion_emblem_add_rgba(g_context, width, height, pixels.data(), width * 4u, &number);
        checkFailure(added);
        if (added == KELVARION_OK && (seal.emblem & 1) != 0) seal.emblem = number;
    }

    const double dpmm = static_cast<double>(seal.dpi) / 25.4;
    const double pixels = asUnsigned(half(seal::toCanvasPixels(seal.width, dpmm))) *
                          asUnsigned(half(seal::toCanvasPixels(seal.height, dpmm)));
    if (fuzz::tooSlowToDraw(pixels, kMaxDrawnPixels)) return -1;

    std::vector<uint8_t> described(sizeof seal + later.size());
    std::memcpy(described.data(), &seal, sizeof seal);
    std::copy(later.begin(), later.end(), described.begin() + sizeof seal);
    const auto* description = reinterpret_cast<const kelvarion_seal*>(described.data());

    const unsigned kind = (flags >> 1) & 3;
    if (kind >= 2) {
        uint8_t* document = nullptr;
        std::size_t length = 0;
        const kelvarion_status status = kelvarion_render_document(
            g_context, description, kind == 2 ? KELVARION_DOCUMENT_SVG : KELVARION_DOCUMENT_PDF, &document, &length);
        checkFailure(status);
        if ((status == KELVARION_OK) != (document != nullptr)) fuzz::fail("a document without success or the reverse");
        if (document != nullptr && (length == 0 || document[length] != 0)) fuzz::fail("document bytes");
        kelvarion_bytes_free(document);
        return 0;
    }

    kelvarion_image* image = nullptr;
    const kelvarion_status status =
        kelvarion_render(g_context, description, kind == 0 ? KELVARION_FORMAT_INK : KELVARION_FORMAT_RGBA, &image);
    checkFailure(status);
    if ((status == KELVARION_OK) != (image != nullptr)) fuzz::fail("an image without success or the reverse");
    if (image == nullptr) return 0;
    const std::size_t rowBytes = static_cast<std::size_t>(image->width) * (kind == 0 ? 1 : 4);
    if (image->stride < rowBytes) fuzz::fail("stride");
    unsigned sum = 0;
    for (uint32_t y = 0; y < image->height; ++y) {
        for (std::size_t x = 0; x < rowBytes; ++x) sum += image->pixels[y * image->stride + x];
    }
    volatile unsigned sink = sum;
    static_cast<void>(sink);

    uint8_t* file = nullptr;
    std::size_t length = 0;
    const kelvarion_status encoded = kelvarion_image_encode(
        g_context, image, (flags & 8) != 0 ? KELVARION_FILE_BMP : KELVARION_FILE_PNG, &file, &length);
    checkFailure(encoded);
    if (encoded == KELVARION_OK && (file == nullptr || length == 0)) fuzz::fail("an empty file");
    kelvarion_bytes_free(file);
    kelvarion_image_free(image);

    // What renders has a layout and a layout check; fit works on the round
    // seals of names short enough to fit quickly.
    if ((flags & 64) != 0) {
        kelvarion_layout* layout = nullptr;
        if (kelvarion_seal_layout(g_context, description, &layout) != KELVARION_OK) fuzz::fail("no layout of a seal drawn");
        for (std::size_t i = 0; i < layout->character_count; ++i) {
            const kelvarion_layout_character& c = layout->characters[i];
            if (c.text < 1 || c.text > 4 || c.byte_length == 0) fuzz::fail("a character of no text");
        }
        kelvarion_layout_free(layout);
        kelvarion_findings* findings = nullptr;
        if (kelvarion_seal_check(g_context, description, &findings) != KELVARION_OK) fuzz::fail("no check of a seal drawn");
        for (std::size_t i = 0; i < findings->count; ++i) {
            if (findings->findings[i].message == nullptr || findings->findings[i].message[0] == '\0') {
                fuzz::fail("a finding without a sentence");
            }
        }
        kelvarion_findings_free(findings);
        if (seal.shape == KELVARION_SHAPE_ROUND && text1.size() <= 120 && text3.size() <= 120) {
            std::vector<uint8_t> fitted = described;
            checkFailure(kelvarion_seal_fit(g_context, reinterpret_cast<kelvarion_seal*>(fitted.data())));
        }
    }
    return 0;
}
