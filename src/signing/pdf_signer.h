// Signing a document's digest as a PDF signature wants it, from the key in
// hand or in two steps, with the time-stamp when a server is given; and the
// room the signature will take, known before the document is written.
//
//     const std::size_t room = signatureRoom(signer, settings);   // the /Contents placeholder
//     ... write the document, hash its byte ranges ...
//     const std::string cms = signDigest(signer, digest, settings);
#pragma once

#include <string>
#include <string_view>

#include "signing_identity.h"

namespace kelvarion::signing {

struct SignerSettings {
    std::string timestampUrl;  // empty: no time-stamp (PAdES B-B), else B-T
    int timestampTimeout = 15; // seconds, for connecting and for each read
};

// The bytes to keep for the CMS: its size with the largest signature value
// the key can give and, with a time-stamp server, the size of a token the
// server gives now (asked for once, over nothing) and a margin for the
// few bytes in which tokens differ. SigningError when the server fails.
std::size_t signatureRoom(const SigningIdentity& signer, const SignerSettings& settings);

// The CMS of a document whose byte ranges hash to `documentDigest`, signed
// with the identity's key, time-stamped when asked.
std::string signDigest(const SigningIdentity& signer, std::string_view documentDigest, const SignerSettings& settings);

// Two-step signing. What step one hands the outside signer, as JSON: the
// document's digest (for a signer that returns a CMS), the signed
// attributes and their digest (for one that returns a signature value).
std::string digestToSign(const SigningIdentity& signer, std::string_view documentDigest);

// Step two: the CMS for a signature value from outside (checked against
// the certificate), or a CMS from outside (checked against the digest),
// time-stamped when asked.
std::string completeWithValue(const SigningIdentity& signer, std::string_view documentDigest, std::string_view value,
                              const SignerSettings& settings);
std::string completeWithCms(std::string_view cms, std::string_view documentDigest, const SignerSettings& settings);

// Lower-case hex of bytes.
std::string hexOf(std::string_view bytes);

}  // namespace kelvarion::signing
