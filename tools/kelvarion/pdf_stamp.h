// Stamping a PDF with a seal (or a signature) that the library drew as a
// one-page PDF: its /Seal form XObject is copied into the document once and
// painted on each chosen page with multiply blending and the opacity, at
// the seal's true size in millimetres whatever the page's boxes, rotation
// and user unit, over the page's own content.
//
// The document is read and written with QPDF. The stamp is appended as an
// incremental update: the input's bytes come first, unchanged, then the new
// objects (the form, the blend state, each page's added content) and the
// changed page dictionaries, then a cross-reference section of the same
// kind as the input's last one. Everything else stays as it was, the
// document's earlier updates included. A document whose cross-reference
// table QPDF had to rebuild cannot take an update on top of it; it is
// written anew by QPDF (its objects kept, its history not), and a warning
// says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "placement.h"

namespace kelvarion::cli {

struct PdfStamp {
    std::string input;
    std::string output;
    std::string sealPdf;          // the library's document of the seal
    std::string pagesOption;      // "--pages" or "--across", for messages
    std::string pagesText;        // as given: "1,3-5", "all" or "N-M"
    std::vector<int32_t> pages;   // 1-based, in order, once the document is read
    bool across = false;
    Placement placement;
};

// Whether the file starts as a PDF does (%PDF- within its first 1024 bytes).
inline bool looksLikePdf(const std::string& head) { return head.find("%PDF-") != std::string::npos; }

// UsageError for input that is not a PDF QPDF can read, an encrypted one, a
// page out of range, a seal centre off a page; OperationError when the
// output cannot be written. Nothing is written unless all pages are stamped.
//
// QPDF, and the libraries it links, are not loaded by the command: the
// stamping lives in a module of its own (pdf_stamp.cpp), which this loads
// on the call, so that every other command starts without them. The module
// lies next to the command in the build tree and in <libdir>/kelvarion once
// installed; OperationError naming the paths looked at when it is missing.
void stampPdf(PdfStamp stamp);

// The stamping itself, as stampPdf reports it, in the module
// (pdf_stamp.cpp, pdf_stamp_module.cpp) and in a program that links QPDF
// itself.
void stampPdfDocument(PdfStamp stamp);

// The module's side of the call. The module is built and installed with the
// command and checks that it is of the command's version.
inline constexpr char kPdfStampModule[] = "kelvarion-pdf-stamp.so";
inline constexpr char kPdfStampEntry[] = "kelvarion_cli_stamp_pdf";

struct PdfStampCall {
    const char* version = nullptr;        // the command's, KELVARION_VERSION
    PdfStamp* job = nullptr;
    void (*warn)(const std::string&) = nullptr;  // the command's warnings
    int failure = 0;                      // set: kExitBadUsage or kExitFailed
    std::string message;                  // set: what failed
};

extern "C" {
using PdfStampEntry = void(PdfStampCall* call);
}

}  // namespace kelvarion::cli
