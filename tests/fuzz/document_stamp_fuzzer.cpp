// Documents given to stamping: any bytes as the PDF or image document
// to stamp, recognised as the library recognises them and stamped with a
// small seal (drawn once per process through the UTF-8 interface) by the
// stamping module's code, compiled into the target, the result in memory.
//
// Input: four bytes of options, then the document.
//   byte 0  bits 0-1  the pages (of a PDF or a TIFF): 1, all, 2, or across 1-N (a PDF's)
//           bits 2-3  the corner: top-left, top-right, bottom-left, bottom-right
//           bit 4     a resolution of 96 dpi for an image (else the image's own)
//           bit 5     opacity 0.5 (else 1)
//           bits 6-7  N - 2 across pages
//   byte 1  x in mm
//   byte 2  y in mm
//   byte 3  the rotation: the byte, signed, times 360 / 128 degrees
//
// Checked beyond "no crash": a failure is bad input (a bad argument or
// document, a size limit) whose message names the field, and nothing else;
// a failed stamp hands back no bytes; a stamped PDF reads again, with the
// input's pages, each page asked painting the seal (or carrying it as its
// last annotation); one written as an incremental update starts with the
// input's bytes and reads as cleanly as the input did; a stamped image has
// the input's kind.
//
// Mutations: half of them structural (pdf_mutations.h: page trees deeper
// or of another shape, numbers at their limits, stream lengths and
// cross-reference offsets moved, updates redefining objects), the rest
// libFuzzer's own on the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/failure.h"
#include "api/image.h"
#include "document/document_kind.h"
#include "document/stamping/stamp_document.h"
#include "fuzz_support.h"
#include "kelvarion_seal.h"
#include "pdf_mutations.h"
#include "pdf_reading.h"

namespace {

using namespace kelvarion;

// A small round seal with its star and both arc texts: 20 mm, so that it
// fits most pages and images and draws quickly; drawn once, as its PDF and
// its ink image (bottom-up, rows padded, as the library hands them on).
struct Seal {
    std::string pdf;
    std::vector<uint8_t> pixels;
    document::InkMark ink{};

    Seal() {
        kelvarion_context* context = nullptr;
        if (kelvarion_context_create(&context) != KELVARION_OK) fuzz::fail("no context");
        kelvarion_seal seal;
        kelvarion_seal_init(&seal);
        seal.width = seal.height = 20;
        seal.borderWidth = 0.8;
        seal.text1 = "星河科技有限公司";
        seal.text1CharWidth = 3;
        seal.text1CharHeight = 3.5;
        seal.text1Offset = 0.5;
        seal.text1ArcAngle = 240;
        seal.emblemSize = 7;
        seal.emblem = KELVARION_EMBLEM_STAR;
        seal.text3 = "1101080123";
        seal.text3CharWidth = 1.5;
        seal.text3CharHeight = 1.8;
        seal.text3Offset = 0.4;
        seal.text3ArcAngle = 70;
        seal.dpi = 100;
        uint8_t* data = nullptr;
        size_t size = 0;
        kelvarion_image* image = nullptr;
        if (kelvarion_render_document(context, &seal, KELVARION_DOCUMENT_PDF, &data, &size) != KELVARION_OK ||
            kelvarion_render(context, &seal, KELVARION_FORMAT_INK, &image) != KELVARION_OK) {
            fuzz::fail(kelvarion_context_message(context));
        }
        pdf.assign(reinterpret_cast<const char*>(data), size);
        kelvarion_bytes_free(data);
        ink.width = static_cast<int32_t>(image->width);
        ink.height = static_cast<int32_t>(image->height);
        ink.colour = 0x0000FF;
        ink.dpi = seal.dpi;
        pixels.assign(ink.stride() * image->height, 0);
        for (uint32_t y = 0; y < image->height; ++y) {
            std::memcpy(&pixels[(image->height - 1 - y) * ink.stride()], image->pixels + y * image->stride,
                        image->width);
        }
        ink.pixels = pixels.data();
        kelvarion_image_free(image);
        kelvarion_context_free(context);
    }
};

const Seal& theSeal() {
    static const Seal seal;
    return seal;
}

// The seal as the mark, scaled by the stamp from its resolution to the image's.
bool markPdf(void* self, std::string& out, document::StampOutcome&) noexcept {
    out = static_cast<const Seal*>(self)->pdf;
    return true;
}

bool markInk(void* self, uint32_t, document::InkMark& image, document::StampOutcome&) noexcept {
    image = static_cast<const Seal*>(self)->ink;
    return true;
}

document::Corner cornerOf(unsigned bits) {
    switch (bits) {
        case 0: return document::Corner::TopLeft;
        case 1: return document::Corner::TopRight;
        case 2: return document::Corner::BottomLeft;
        default: return document::Corner::BottomRight;
    }
}

bool namesItsField(const std::string& message) {
    for (const char* field : {"input: ", "pages: ", "x: ", "y: ", "dpi: ", "across: ", "output: "}) {
        if (message.rfind(field, 0) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    if (size > 4 && seed % 2 == 0) {
        const std::string pdf(reinterpret_cast<const char*>(data) + 4, size - 4);
        const std::string mutated = fuzz::mutatePdfStructure(pdf, seed / 2, maxSize - 4);
        if (!mutated.empty()) {
            std::memcpy(data + 4, mutated.data(), mutated.size());
            return mutated.size() + 4;
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader reader(data, size);
    const auto flags = reader.take<uint8_t>();
    const auto x = reader.take<uint8_t>();
    const auto y = reader.take<uint8_t>();
    const auto turn = reader.take<int8_t>();
    const std::vector<uint8_t> document = reader.rest();

    const document::DocumentKind kind = document::documentKind(document.data(), document.size());
    if (kind == document::DocumentKind::Unknown) return 0;
    const bool pdf = kind == document::DocumentKind::Pdf;

    const Seal& seal = theSeal();
    static const uint8_t nothing = 0;
    document::StampJob job;
    job.inputData = document.empty() ? &nothing : document.data();
    job.inputSize = document.size();
    job.mark = {const_cast<Seal*>(&seal), &markPdf, &markInk};
    job.placement.corner = cornerOf((flags >> 2) & 3);
    job.placement.x = x;
    job.placement.y = y;
    job.placement.rotation = turn * 360.0 / 128;
    job.placement.opacity = (flags & 0x20) != 0 ? 0.5 : 1;
    // A PDF's pages, or a TIFF's (which has no cross-page seal).
    if (pdf || kind == document::DocumentKind::Tiff) {
        switch (flags & 3) {
            case 0: job.pages = "1"; break;
            case 1: job.pages = "all"; break;
            case 2: job.pages = "2"; break;
            default:
                job.across = pdf;
                job.pages = pdf ? "1-" + std::to_string(2 + (flags >> 6)) : "1";
                break;
        }
    }
    if (!pdf) job.dpi = (flags & 0x10) != 0 ? 96 : 0;
    document::stampDocument(job);

    if (job.outcome.failed()) {
        const kelvarion_status status = job.outcome.status;
        if (status != KELVARION_ERROR_BAD_ARGUMENT && status != KELVARION_ERROR_BAD_DOCUMENT &&
            status != KELVARION_ERROR_SIZE_LIMIT) {
            std::fprintf(stderr, "%s: %s\n", kelvarion_status_name(status), job.outcome.message.c_str());
            fuzz::fail("stamping failed as something other than bad input");
        }
        if (!namesItsField(job.outcome.message)) {
            std::fprintf(stderr, "%s\n", job.outcome.message.c_str());
            fuzz::fail("a failure whose message names no field");
        }
        if (!job.outputBytes.empty()) fuzz::fail("a failed stamp handed back bytes");
        return 0;
    }

    const std::string& stamped = job.outputBytes;
    if (!pdf) {
        if (document::documentKind(reinterpret_cast<const uint8_t*>(stamped.data()), stamped.size()) != kind) {
            fuzz::fail("a stamped image of another kind");
        }
        return 0;
    }
    const std::string input = (fuzz::scratchDirectory() / "document.pdf").string();
    const std::string output = (fuzz::scratchDirectory() / "stamped.pdf").string();
    fuzz::writeWholeFile(input, document.data(), document.size());
    fuzz::writeWholeFile(output, stamped.data(), stamped.size());
    const fuzz::PdfReading before = fuzz::readPdf(input);
    const fuzz::PdfReading after = fuzz::readPdf(output);
    if (!after.read) fuzz::fail("a stamped PDF that QPDF cannot read");
    if (after.pages != before.pages) fuzz::fail("a stamped PDF with another number of pages");
    // The pages asked carry the seal, as QPDF finds them afresh.
    std::vector<std::size_t> asked;
    if (job.across) {
        for (std::size_t page = 1; page <= static_cast<std::size_t>(2 + (flags >> 6)); ++page) asked.push_back(page);
    } else if (job.pages == "all") {
        for (std::size_t page = 1; page <= after.pages; ++page) asked.push_back(page);
    } else {
        asked.push_back(static_cast<std::size_t>(std::stoi(job.pages)));
    }
    for (const std::size_t page : asked) {
        if (page > after.stamped.size() || !after.stamped[page - 1]) fuzz::fail("a page asked for that QPDF finds without the seal");
    }
    // Unless the input's cross-reference table was rebuilt, the stamp is an
    // update appended to the input, and reads as cleanly as the input.
    const bool appended = stamped.size() >= document.size() &&
                          (document.empty() || std::memcmp(stamped.data(), document.data(), document.size()) == 0);
    if (appended && !before.warnings && after.warnings) fuzz::fail("an incremental update that QPDF has to repair");
    return 0;
}
