// The CMS signature of a PDF: a detached SignedData over the document's
// byte ranges as ETSI.CAdES.detached has it (PAdES baseline B-B): SHA-256,
// the signed attributes content-type, message-digest and
// signing-certificate-v2 (no signing-time: the PDF's /M carries the time),
// the signer's certificate and its chain; and, for B-T, an RFC 3161
// time-stamp token over the signature value as the unsigned
// signature-time-stamp attribute.
//
// The signed attributes depend only on the certificate and the document's
// digest, so they are built the same way twice: once to say what the key
// must sign, once to put the value it returned in place. That makes
// signing with a key in hand and two-step signing (the value comes from a
// remote service or an HSM) one path:
//
//     const std::string digest = sha256(signedBytes);
//     const std::string toSign = signedAttributes(signer, digest);
//     const std::string value = signWithKey(signer.key.get(), toSign);
//     const std::string cms = assembleSignature(signer, digest, value);
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "signing_identity.h"

namespace kelvarion::signing {

// SHA-256 of bytes, 32 bytes; of pieces one after the other.
std::string sha256(std::string_view bytes);
std::string sha256(std::initializer_list<std::string_view> pieces);

// The DER of the signed attributes (a SET OF Attribute) that the key
// signs, for a document whose byte ranges hash to `documentDigest`.
std::string signedAttributes(const SigningIdentity& signer, std::string_view documentDigest);

// The key's signature of `signedAttributesDer` with SHA-256 (PKCS#1 v1.5
// for RSA, DER ECDSA-Sig-Value for EC); SigningError when the key (a
// token's, say) refuses.
std::string signWithKey(EVP_PKEY* key, std::string_view signedAttributesDer);

// The same, for a value from outside: SigningError unless `value` is the
// certificate's key's signature of `signedAttributesDer`.
void checkSignatureValue(const X509* certificate, std::string_view signedAttributesDer, std::string_view value);

// The DER of the CMS ContentInfo with the signature value in place and,
// when `timestampToken` is not empty, the token (DER ContentInfo) as the
// signature-time-stamp attribute.
std::string assembleSignature(const SigningIdentity& signer, std::string_view documentDigest, std::string_view value,
                              std::string_view timestampToken = {});

// A CMS that an outside signer made, checked against the document's digest
// (SigningError unless it is a SignedData of one signer whose message
// digest is `documentDigest` and whose signature verifies with the
// certificate in it); with a token, the token added to it.
std::string acceptOutsideSignature(std::string_view cmsDer, std::string_view documentDigest,
                                   std::string_view timestampToken = {});

// The signature value of a CMS (what a time-stamp is taken over).
std::string signatureValueOf(std::string_view cmsDer);

// The most bytes assembleSignature can give for this signer, with a token
// of `timestampTokenSize` bytes (0: none): the size the /Contents
// placeholder is given.
std::size_t signatureSizeBound(const SigningIdentity& signer, std::size_t timestampTokenSize);

}  // namespace kelvarion::signing
