// A stamping job as the library hands it to the stamping module, and how it
// ended. The library checks the request and provides the mark (the seal or
// signature it draws on demand); the module reads the document, puts the
// mark on it and writes the result. Both sides are built together from
// these declarations (the module checks that it is of the library's
// version), and no exception crosses between them: the mark's drawing
// functions report failure in their result, the module in the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/placement.h"
#include "document/signing_request.h"
#include "kelvarion_seal.h"

namespace kelvarion::document {

// How a job ended: a status of kelvarion_seal.h and its message, and what
// the caller should know of one that succeeded.
struct StampOutcome {
    kelvarion_status status = KELVARION_OK;
    std::string message;   // when it failed: "field: why"
    uint32_t notices = 0;  // KELVARION_NOTICE_* of one that succeeded
    std::string noticeText;  // a line for each notice

    bool failed() const { return status != KELVARION_OK; }
    void notice(uint32_t flag, const std::string& text) {
        notices |= flag;
        if (!noticeText.empty()) noticeText += '\n';
        noticeText += text;
    }
};

// An ink image of the library: 8-bit ink levels, bottom-up, rows padded to
// 4 bytes; the mark's colour as a COLORREF (0x00BBGGRR).
struct InkMark {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t colour = 0;
    uint32_t dpi = 0;

    std::size_t stride() const { return (static_cast<std::size_t>(width) + 3) & ~std::size_t{3}; }
    // Ink level of (x, y), y counted from the top of the picture.
    uint8_t ink(int32_t x, int32_t y) const {
        return pixels[static_cast<std::size_t>(height - 1 - y) * stride() + static_cast<std::size_t>(x)];
    }
};

// The mark, drawn by the library when the module asks for it. Each function
// returns false, with the status and message set in `failure`, when it
// cannot draw.
struct MarkSource {
    void* self = nullptr;
    // The mark as the library's one-page PDF document holding the /Seal form.
    bool (*pdf)(void* self, std::string& document, StampOutcome& failure) noexcept = nullptr;
    // The mark's ink image drawn for `dpi` dots per inch (1 to 2400) or at
    // its own resolution (a signature): valid until the next drawing.
    bool (*ink)(void* self, uint32_t dpi, InkMark& image, StampOutcome& failure) noexcept = nullptr;
};

struct StampJob {
    // The document: a file, or bytes in memory (data not null).
    std::string inputPath;
    const uint8_t* inputData = nullptr;
    std::size_t inputSize = 0;
    // Where the stamped document goes: a file, or (empty path) `outputBytes`.
    std::string outputPath;
    std::string outputBytes;
    bool copyIntoLinks = false;  // an output with several names gets the stamp under every one

    std::string pages = "1";  // as given: "1,3-5", "all", or "N-M" across pages
    bool across = false;
    Placement placement;
    double dpi = 0;  // an image's resolution when given; 0: its own
    int32_t quality = 0;  // a JPEG encoded anew at this quality (1 to 100); 0: with the input's tables

    MarkSource mark;
    std::string markName = "seal";  // "seal" or "signature", for messages
    // A PDF signed as well, the mark its appearance (none: stamped only).
    SigningRequest* signing = nullptr;
    // A signed PDF that must be written anew may be: its signatures are lost.
    bool allowRewrite = false;
    // A PDF's mark that would lie under an annotation (a form field's
    // widget, a note) goes above it as a stamp annotation of its own; without
    // this, such a stamp is refused naming what it would lie under.
    bool overAnnotations = false;
    StampOutcome outcome;

    bool inMemory() const { return inputData != nullptr; }
    // The document as messages name it.
    std::string inputName() const { return inMemory() ? std::string("the document") : "\"" + inputPath + "\""; }
};

}  // namespace kelvarion::document
