/*
 * Runs one-step and two-step signing on top of the CMS functions. On each path the signature value
 * comes first, then the time-stamp taken over it, then the finished CMS; an empty timestampUrl
 * leaves out the middle step. signatureRoom goes before all of them and contacts the server too.
 */
#include "pdf_signer.h"

#include "cades_signature.h"
#include "timestamp_client.h"

namespace kelvarion::signing {

namespace {

// Tokens of one server differ in their serial number, nonce and time:
// a few bytes, well within this.
constexpr std::size_t kTokenMargin = 64;

}  // namespace

std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0xAF would otherwise be negative
        // and index before the table.
        text.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        text.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return text;
}

std::size_t signatureRoom(const SigningIdentity& signer, const SignerSettings& settings) {
    std::size_t token = 0;
    if (!settings.timestampUrl.empty()) {
        // A token holds a fixed-length hash of its data, so one over nothing is as long as one
        // over a signature. If it has 5000 bytes, 5064 are passed on.
        token = requestTimestamp(settings.timestampUrl, "", settings.timestampTimeout).size() + kTokenMargin;
    }
    return signatureSizeBound(signer, token);
}

std::string signDigest(const SigningIdentity& signer, std::string_view documentDigest, const SignerSettings& settings) {
    const std::string value = signWithKey(signer.key.get(), signedAttributes(signer, documentDigest));
    std::string token;
    if (!settings.timestampUrl.empty()) token = requestTimestamp(settings.timestampUrl, value, settings.timestampTimeout);
    return assembleSignature(signer, documentDigest, value, token);
}

std::string digestToSign(const SigningIdentity& signer, std::string_view documentDigest) {
    const std::string attributes = signedAttributes(signer, documentDigest);
    // Hex digits need no JSON escaping, so plain concatenation is enough.
    return "{\"algorithm\":\"SHA-256\",\"documentDigest\":\"" + hexOf(documentDigest) + "\",\"signedAttributes\":\"" + hexOf(attributes) +
           "\",\"signedAttributesDigest\":\"" + hexOf(sha256(attributes)) + "\"}\n";
}

std::string completeWithValue(const SigningIdentity& signer, std::string_view documentDigest, std::string_view value,
                              const SignerSettings& settings) {
    // Checked before the server is asked, so a wrong value costs no time-stamp.
    checkSignatureValue(signer.certificate.get(), signedAttributes(signer, documentDigest), value);
    std::string token;
    if (!settings.timestampUrl.empty()) token = requestTimestamp(settings.timestampUrl, value, settings.timestampTimeout);
    return assembleSignature(signer, documentDigest, value, token);
}

std::string completeWithCms(std::string_view cms, std::string_view documentDigest, const SignerSettings& settings) {
    const std::string checked = acceptOutsideSignature(cms, documentDigest);
    if (settings.timestampUrl.empty()) return checked;
    const std::string token = requestTimestamp(settings.timestampUrl, signatureValueOf(checked), settings.timestampTimeout);
    // Starts again from the CMS as given, repeating the checks; the token still fits, since
    // re-encoding does not alter the signature value.
    return acceptOutsideSignature(cms, documentDigest, token);
}

}  // namespace kelvarion::signing
