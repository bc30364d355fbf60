// The PDF side of a signature: the signature field, its widget and the
// signature dictionary added to a document (its /Contents a placeholder
// of zeros, its /ByteRange to be filled), and, once the update is written,
// the byte ranges filled in, the bytes they cover hashed and the CMS put in
// the placeholder.
//
//     SignatureField field = addSignatureField(pdf, request);   // then write the update
//     Placeholder at = findPlaceholder(bytes, written.offsets.at(field.dictionary.getObjGen()));
//     const std::string digest = fillByteRange(bytes, at);
//     fillContents(bytes, at, cms);
#pragma once

#include "document/signing/pdf_signatures.h"  // (first: it sets up QPDF's headers)

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarion::document {

struct SignatureFieldRequest {
    std::string fieldName;             // empty: "Signature<N>", the first free N
    std::string reason, location, contact;
    int certify = 0;                   // DocMDP P (1, 2 or 3) for a certifying signature, else 0
    std::size_t contentsSize = 0;      // bytes kept for the CMS
    long long signingTime = 0;         // seconds since 1970, for /M
    // The widget: on `page`, at `rect` (user space) with `appearance` as its
    // normal appearance; a null appearance makes it invisible.
    QPDFObjectHandle page;
    std::array<double, 4> rect{};
    QPDFObjectHandle appearance;
};

struct SignatureField {
    std::string fieldName;
    QPDFObjectHandle dictionary;            // the signature dictionary (/V)
    std::vector<QPDFObjectHandle> changed;  // existing objects changed: the page, the form, the catalog
};

// Adds the field (a signature field merged with its widget), the signature
// dictionary (/Filter /Adobe.PPKLite, /SubFilter /ETSI.CAdES.detached) and,
// when certifying, the DocMDP reference and the catalog's /Perms.
SignatureField addSignatureField(QPDF& pdf, const SignatureFieldRequest& request);

// Where the signature dictionary written at `objectOffset` keeps its
// /ByteRange array and its /Contents string in `bytes`.
struct Placeholder {
    std::size_t rangeAt = 0, rangeLength = 0;        // "[...]"
    std::size_t contentsAt = 0, contentsLength = 0;  // "<...>"
};
Placeholder findPlaceholder(const std::string& bytes, long long objectOffset);

// Writes the byte ranges (everything but the /Contents string) into the
// /ByteRange array and returns the SHA-256 of the bytes they cover.
std::string fillByteRange(std::string& bytes, const Placeholder& at);

// Hashes the ranges of a placeholder whose /ByteRange is filled already.
std::string signedBytesDigest(const std::string& bytes, const Placeholder& at);

// Puts the CMS into the /Contents string as hex, the rest zeros;
// SigningError when it does not fit.
void fillContents(std::string& bytes, const Placeholder& at, std::string_view cms);

// The bytes a /Contents placeholder of `cmsSize` bytes takes in the file.
inline std::size_t contentsTextSize(std::size_t cmsSize) { return 2 * cmsSize + 2; }

}  // namespace kelvarion::document

namespace kelvarion::document {

// Step two of two-step signing, on the bytes of a prepared PDF (one that
// step one wrote: its last signature's /ByteRange filled, its /Contents
// zeros, nothing after it): `complete` is given the digest of the byte
// ranges and returns the CMS, which goes into the placeholder. SigningError
// for a PDF with no prepared signature, or one changed since step one.
std::string completePreparedPdf(const std::string& bytes, const std::string& name,
                                const std::function<std::string(const std::string& digest)>& complete);

// The digest of the prepared signature's byte ranges (what step one
// reported), with the same checks.
std::string preparedDigest(const std::string& bytes, const std::string& name);

}  // namespace kelvarion::document
