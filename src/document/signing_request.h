// A signature asked of the stamping module, and a verification: what the
// library hands over from the interface's kelvarion_signer and what comes
// back. Plain values: the module loads the key and checks everything.
// Secrets are never copied into these: a password reaches the module as
// the caller's bytes (borrowed for the call) or as the file or environment
// variable that holds it, and the module wipes what it reads.
#pragma once

#include <cstddef>
#include <string>

namespace kelvarion::document {

struct SigningRequest {
    // The key and certificates: a PKCS#12 file, or a PEM key with its
    // certificates, or a PKCS#11 URI with its certificates, or (two-step,
    // prepare) the certificates alone.
    std::string pkcs12;
    std::string key;
    std::string certificates;
    std::string chain;
    std::string pkcs11Uri;
    std::string pkcs11Module;
    // The password or PIN: the caller's bytes, or where they are.
    const char* secret = nullptr;
    std::size_t secretSize = 0;
    std::string secretFile;
    std::string secretVariable;

    std::string timestampUrl;
    int timestampTimeout = 15;
    int certify = 0;             // DocMDP P: 1 no changes, 2 forms, 3 annotations
    bool allowExpired = false;
    bool prepare = false;        // two-step, step one: the placeholder left empty
    std::size_t reserve = 0;     // bytes at least kept for the signature
    std::string digestPath;      // prepare: where the digest to sign is written (JSON)
    std::string fieldName, reason, location;

    // Filled by the module: step one's digest to sign (JSON), and the
    // signature's field.
    std::string preparedDigest;
    std::string signedField;
};

// Step two of two-step signing: the prepared PDF completed with a
// signature value or a CMS from outside.
struct CompletionJob {
    std::string inputPath;
    std::string outputPath;
    SigningRequest signer;        // its certificates (for a value) and time-stamp server
    std::string value;            // the signature value, or the CMS
    bool valueIsCms = false;
    int status = 0;               // a kelvarion_status
    std::string message;
};

// Verifying a PDF's signatures.
struct VerificationJob {
    std::string inputPath;
    std::string trustPath;        // empty: chains are not checked
    bool json = false;
    std::string report;           // text or JSON
    bool allValid = false;
    int status = 0;
    std::string message;
};

}  // namespace kelvarion::document
