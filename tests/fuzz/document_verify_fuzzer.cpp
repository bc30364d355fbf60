// Documents given to `kelvarion verify` (kelvarion_verify_file): any bytes
// as a PDF whose signatures are read and checked, with the verification's
// code compiled into the target (QPDF and OpenSSL as the stamping module
// links them). The seeds are small signed PDFs: one signature, and a
// certified document signed by two parties.
//
// Input: the document.
//
// Checked beyond "no crash": a document that cannot be verified is refused
// with SigningError and nothing else; a report is made in text and JSON,
// the JSON an object that nlohmann reads with one entry per signature; a
// signature whose byte ranges are reported valid has them within the file,
// starting at 0, and one that holds had its digest and signature verified.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/signing/pdf_verification.h"
#include "signing/signing_error.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "document_verify: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelvarion;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    document::VerificationReport report;
    try {
        report = document::verifyPdf(bytes, nullptr, "fuzz.pdf");
    } catch (const signing::SigningError&) {
        return 0;
    }
    const std::string text = document::verificationText(report);
    if (text.empty()) fail("an empty text report");
    const nlohmann::json json = nlohmann::json::parse(document::verificationJson(report), nullptr, false);
    if (json.is_discarded() || !json.is_object()) fail("the JSON report does not parse");
    if (json["signatures"].size() != report.signatures.size()) fail("the JSON report lost signatures");
    for (const document::SignatureVerdict& s : report.signatures) {
        if (s.rangeValid && (s.range[0] != 0 || s.range[2] + s.range[3] > static_cast<long long>(size))) {
            fail("a valid byte range outside the file");
        }
        if (s.holds() && (!s.facts.digestMatches || !s.facts.signatureValid)) fail("a signature holds unverified");
    }
    return 0;
}
