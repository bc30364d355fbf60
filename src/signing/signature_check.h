// Checking a PDF's CMS signature over the bytes it signs, as a verifier
// must: the message digest against the bytes, the signature against the
// signed attributes, signing-certificate-v2 against the signer's
// certificate, the signer's chain against a trust file at the time the
// signature was made (its time-stamp's, else the claimed one), and the
// time-stamp token: its imprint over the signature value, its own
// signature and chain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "openssl_handles.h"

namespace kelvarion::signing {

struct TimestampFacts {
    std::string time;           // "YYYY-MM-DD HH:MM:SS UTC"
    long long seconds = 0;
    std::string authority;      // the TSA's common name, when the token carries its certificate
    bool imprintMatches = false;
    bool signatureValid = false;  // the token's own signature (and its chain, when trust is given)
    std::string problem;
};

struct SignatureFacts {
    bool parsed = false;
    std::string subFilterKind;   // "CAdES" (signing-certificate-v2 present) or "PKCS#7"
    std::string signer;          // the signer's common name
    std::string signerSubject;   // its whole subject
    std::string issuer;
    std::string keyAlgorithm;    // "RSA 2048", "ECDSA P-256"
    std::string digestAlgorithm; // "SHA-256"
    bool digestMatches = false;
    bool signatureValid = false;
    bool signingCertificateMatches = false;  // signing-certificate-v2 names this certificate (true when absent)
    bool keyUsageAllowsSigning = false;
    enum class Chain { NotChecked, Trusted, Untrusted } chain = Chain::NotChecked;
    std::string chainProblem;
    std::optional<TimestampFacts> timestamp;
    std::string problem;         // the first fault found, in words; empty when it holds
};

// `trust` may be null (the chain is then not checked). `claimedTime` is the
// signing time the PDF states (seconds since 1970, 0: none), used for the
// chain when there is no time-stamp.
SignatureFacts checkSignature(std::string_view cmsDer, std::string_view signedBytes, X509_STORE* trust,
                              long long claimedTime);

// A store of the certificates of a PEM file; SigningError when it has none.
StorePtr loadTrust(const std::string& path);

}  // namespace kelvarion::signing
