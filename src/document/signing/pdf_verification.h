// Verifying a PDF's signatures: for each, who signed, when (the claimed
// time and the time-stamp's), with what, which bytes it covers and whether
// that is the whole document, the CMS check and the chain against trusted
// certificates, and what the updates appended after it changed (pages,
// page content, annotations, form fields), judged against the document's
// certification.
//
//     const StorePtr trust = signing::loadTrust("ca.pem");
//     const VerificationReport report = verifyPdf(bytes, trust.get());
//     std::fputs(verificationText(report).c_str(), stdout);
//     return report.allHold() ? 0 : 1;
#pragma once

#include <string>
#include <vector>

#include "signing/signature_check.h"

namespace kelvarion::document {

struct SignatureVerdict {
    std::string fieldName;
    std::string subFilter;
    std::string claimedTime;    // /M, "YYYY-MM-DD HH:MM:SS UTC" when readable
    std::string name, reason, location;
    int certification = 0;      // DocMDP P of a certifying signature
    long long range[4] = {};
    bool rangeValid = false;
    bool wholeDocument = false;  // its ranges run to the end of the file
    int laterUpdates = 0;        // updates appended after the signed bytes
    std::vector<std::string> laterChanges;  // what they changed, one line each
    bool changesAllowed = true;  // the certification allows what they changed
    signing::SignatureFacts facts;
    std::string problem;         // why it does not hold; empty when it does
    bool holds() const { return problem.empty(); }
};

struct VerificationReport {
    std::string file;
    long long size = 0;
    bool trustGiven = false;
    std::vector<SignatureVerdict> signatures;
    bool allHold() const {
        for (const SignatureVerdict& s : signatures) {
            if (!s.holds()) return false;
        }
        return !signatures.empty();
    }
};

// `bytes` is the whole file; `trust` may be null (chains are then not
// checked). signing::SigningError for a file that is not a PDF QPDF can
// read, or that is encrypted.
VerificationReport verifyPdf(const std::string& bytes, X509_STORE* trust, const std::string& fileName);

std::string verificationText(const VerificationReport& report);
std::string verificationJson(const VerificationReport& report);

}  // namespace kelvarion::document
