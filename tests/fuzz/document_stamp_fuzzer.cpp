// Documents given to `kelvarion stamp`: any bytes as the PDF, PNG or JPEG
// file to stamp, recognised the way the command recognises them and stamped
// with a small seal (drawn once per process, as the command draws it) into
// a scratch file of the same kind.
//
// Input: four bytes of options, then the document.
//   byte 0  bits 0-1  the pages: --pages 1, --pages all, --pages 2, or --across 1-N
//           bits 2-3  --corner: top-left, top-right, bottom-left, bottom-right
//           bit 4     --dpi 96 for an image (else the image's own resolution)
//           bit 5     --opacity 0.5 (else 1)
//           bits 6-7  N - 2 for --across
//   byte 1  --x in mm
//   byte 2  --y in mm
//   byte 3  --rotate: the byte, signed, times 360 / 128 degrees
//
// Checked beyond "no crash": bad input is reported as bad input
// (UsageError) or, for the output, as a failed operation (OperationError),
// and nothing else; a stamped PDF reads again, with the input's pages; one
// written as an incremental update starts with the input's bytes and reads
// as cleanly as the input did; a stamped image has the input's kind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli_error.h"
#include "fuzz_support.h"
#include "image_stamp.h"
#include "kelvarion.h"
#include "pdf_reading.h"
#include "pdf_stamp.h"
#include "seal_description.h"
#include "seal_drawing.h"

// The command's warnings (a rebuilt PDF) go to its standard error; here
// they would only flood the fuzzer's log.
void kelvarion::cli::warn(const std::string&) {}

namespace {

using namespace kelvarion;
using namespace kelvarion::cli;

// A small round seal with its star and both arc texts: 20 mm, so that it
// fits most pages and images and draws quickly.
struct Seal {
    EmblemRegistry emblems;
    std::string pdf;
    std::vector<uint8_t> pixels;
    InkImage ink{};

    Seal() {
        SealDescription seal;
        applySealJson(seal, parseJson(R"({
            "shape": "round", "width": 20, "height": 20, "borderWidth": 0.8,
            "text1": "星河科技有限公司", "text1CharWidth": 3, "text1CharHeight": 3.5, "text1Offset": 0.5,
            "text1ArcAngle": 240, "emblemSize": 7, "emblem": "star",
            "text3": "1101080123", "text3CharWidth": 1.5, "text3CharHeight": 1.8, "text3Offset": 0.4,
            "text3ArcAngle": 70, "colour": "red", "dpi": 100})", "the fuzzer's seal"),
                      FieldSource{"the fuzzer's seal", false, {}, {}});
        validateSeal(seal);
        const uint32_t number = emblems.emblemNumber(seal);
        pdf = sealDocument(seal, number, KELVARION_VECTOR_PDF);
        // The library's image lasts until its next drawing: kept here. The
        // stamp scales it from its own resolution to the image's.
        const InkImage drawn = drawSeal(seal, number);
        pixels.assign(drawn.pixels, drawn.pixels + drawn.stride() * static_cast<std::size_t>(drawn.height));
        ink = drawn;
        ink.pixels = pixels.data();
    }
};

const Seal& theSeal() {
    static const Seal seal;
    return seal;
}

const char* const kCorners[] = {"top-left", "top-right", "bottom-left", "bottom-right"};

Corner cornerOf(unsigned bits) {
    switch (bits) {
        case 0: return Corner::TopLeft;
        case 1: return Corner::TopRight;
        case 2: return Corner::BottomLeft;
        default: return Corner::BottomRight;
    }
}

bool startsWith(const std::vector<uint8_t>& bytes, const uint8_t* prefix, std::size_t size) {
    return bytes.size() >= size && (size == 0 || std::memcmp(bytes.data(), prefix, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader reader(data, size);
    const auto flags = reader.take<uint8_t>();
    const auto x = reader.take<uint8_t>();
    const auto y = reader.take<uint8_t>();
    const auto turn = reader.take<int8_t>();
    const std::vector<uint8_t> document = reader.rest();

    const Seal& seal = theSeal();
    const std::string input = (fuzz::scratchDirectory() / "document").string();
    fuzz::writeWholeFile(input, document.data(), document.size());

    Placement placement;
    placement.corner = cornerOf((flags >> 2) & 3);
    placement.x = x;
    placement.y = y;
    placement.rotation = turn * 360.0 / 128;
    placement.opacity = (flags & 0x20) != 0 ? 0.5 : 1;

    // As the command looks at the file: its first 1024 bytes.
    const std::string head(reinterpret_cast<const char*>(document.data()), std::min<std::size_t>(document.size(), 1024));
    RasterKind kind{};
    const bool pdf = looksLikePdf(head);
    if (!pdf && !rasterKindOf(head, kind)) return 0;

    const char* what = pdf ? "a PDF" : "an image";
    std::string output;
    try {
        if (pdf) {
            output = (fuzz::scratchDirectory() / "stamped.pdf").string();
            PdfStamp job;
            job.input = input;
            job.output = output;
            job.sealPdf = seal.pdf;
            job.placement = placement;
            switch (flags & 3) {
                case 0: job.pagesText = "1"; break;
                case 1: job.pagesText = "all"; break;
                case 2: job.pagesText = "2"; break;
                default:
                    job.across = true;
                    job.pagesText = "1-" + std::to_string(2 + (flags >> 6));
                    break;
            }
            job.pagesOption = job.across ? "--across" : "--pages";
            stampPdfDocument(std::move(job));
        } else {
            output = (fuzz::scratchDirectory() / (kind == RasterKind::Png ? "stamped.png" : "stamped.jpg")).string();
            ImageStamp job;
            job.input = input;
            job.output = output;
            job.kind = kind;
            job.dpi = (flags & 0x10) != 0 ? 96 : 0;
            job.placement = placement;
            job.draw = [&](uint32_t) { return seal.ink; };
            stampImage(job);
        }
    } catch (const UsageError&) {
        return 0;
    } catch (const OperationError&) {
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corner %s: %s: %s\n", kCorners[(flags >> 2) & 3], what, error.what());
        fuzz::fail("stamping threw something other than UsageError or OperationError");
    }

    const std::vector<uint8_t> stamped = fuzz::readWholeFile(output);
    if (!pdf) {
        const std::string outHead(reinterpret_cast<const char*>(stamped.data()), std::min<std::size_t>(stamped.size(), 1024));
        RasterKind outKind{};
        if (!rasterKindOf(outHead, outKind) || outKind != kind) fuzz::fail("a stamped image of another kind");
        return 0;
    }
    const fuzz::PdfReading before = fuzz::readPdf(input);
    const fuzz::PdfReading after = fuzz::readPdf(output);
    if (!after.read) fuzz::fail("a stamped PDF that QPDF cannot read");
    if (after.pages != before.pages) fuzz::fail("a stamped PDF with another number of pages");
    // Unless the input's cross-reference table was rebuilt, the stamp is an
    // update appended to the input, and reads as cleanly as the input.
    if (startsWith(stamped, document.data(), document.size()) && !before.warnings && after.warnings) {
        fuzz::fail("an incremental update that QPDF has to repair");
    }
    return 0;
}
