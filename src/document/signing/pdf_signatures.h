// The signatures of a PDF as they stand in its bytes: each signature
// field's signature dictionary, where its byte ranges are and what they
// leave out, and what a document's signatures and certification allow
// (read before a document is stamped or signed).
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <string_view>
#include <vector>

namespace kelvarion::document {

struct PdfSignature {
    std::string fieldName;          // the field's full name ("Signature1")
    QPDFObjectHandle dictionary;    // its /V
    QPDFObjectHandle field;
    long long range[4] = {};        // /ByteRange: offset, length, offset, length
    bool rangeValid = false;        // four integers that leave out exactly the /Contents string
    std::string rangeProblem;
    std::string contents;           // the hex string's bytes, decoded (trailing zeros kept)
    std::string subFilter;          // "/ETSI.CAdES.detached", "/adbe.pkcs7.detached", ...
    std::string claimedTime;        // /M as written
    long long claimedSeconds = 0;   // /M in seconds since 1970, 0 when absent or unreadable
    std::string name, reason, location;  // /Name, /Reason, /Location
    int certification = 0;          // the DocMDP permission (1, 2, 3) of a certifying signature, else 0
    long long signedEnd() const { return range[2] + range[3]; }
    bool placeholder() const;       // /Contents is all zeros: prepared, not yet signed
};

// Every signature field that has a signature dictionary, in the order the
// form lists them. `bytes` is the whole file, as QPDF read it; byte ranges
// count from its first byte, as readers take them.
std::vector<PdfSignature> readSignatures(QPDF& pdf, std::string_view bytes);

// What the document allows: its certification (DocMDP P, 0 when it is not
// certified) and whether it carries signatures at all.
struct DocumentPermissions {
    int certification = 0;
    std::string certifiedBy;  // the certifying field's name
    int signatures = 0;
};
DocumentPermissions readPermissions(QPDF& pdf);

// "D:20260101120000+08'00'" -> seconds since 1970 (0 when unreadable), and
// the other way for now.
long long pdfDateSeconds(const std::string& date);
std::string pdfDate(long long seconds);

// The offset of the first "%PDF-" followed by a version number in the first
// 1024 bytes (where readers count offsets from), else 0.
long long pdfHeaderOffset(std::string_view bytes);

}  // namespace kelvarion::document
