// Who signs: the signer's certificate, the certificates between it and a
// trust anchor, and the private key (none when the key stays outside, in
// two-step signing). Loaded from a PKCS#12 file, a PEM key with its
// certificate chain, or a PKCS#11 token, and checked before anything is
// signed with it.
//
//     SigningIdentity signer = loadPkcs12("id.p12", Secret::fromFile("id.pass"));
//     checkSigner(signer, std::time(nullptr), false);
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "openssl_handles.h"
#include "secret.h"

namespace kelvarion::signing {

struct SigningIdentity {
    X509Ptr certificate;
    std::vector<X509Ptr> chain;  // the issuers, nearest first (the root may be among them)
    KeyPtr key;                  // null for two-step signing
};

// The key, certificate and chain of a PKCS#12 file; SigningError for a
// wrong password, a file that is not PKCS#12, or one without a key or
// certificate.
SigningIdentity loadPkcs12(const std::string& path, const Secret& password);

// A PEM (or DER) private key and the certificates of `certificatesPath`
// (PEM, the signer's among them, and its issuers); `passphrase` opens an
// encrypted key. Without `keyPath` only the certificates (for two-step
// signing): the signer's is then the first of the file.
SigningIdentity loadPemIdentity(const std::string& keyPath, const std::string& certificatesPath,
                                const Secret* passphrase);

// Certificates of a PEM file added to the identity's chain (--chain).
void addChain(SigningIdentity& identity, const std::string& path);

// A key on a PKCS#11 token, by its pkcs11: URI, through OpenSSL's pkcs11
// engine and the token's module (empty: the engine's default module); the
// certificate and chain come from `certificatesPath`. The PIN is handed to
// the engine, never put in the URI.
SigningIdentity loadPkcs11Identity(const std::string& modulePath, const std::string& uri, const Secret& pin,
                                   const std::string& certificatesPath);

// SigningError unless the identity may sign at `now`: an RSA or EC key, the
// key matching the certificate, the certificate valid at `now` (unless
// `allowExpired`), and a key usage that allows digital signatures or
// non-repudiation.
void checkSigner(const SigningIdentity& identity, std::time_t now, bool allowExpired);

// The certificate's subject, one line, UTF-8 ("CN=..., O=..., C=CN"), and
// its common name alone (or the whole subject when it has none).
std::string subjectLine(const X509* certificate);
std::string nameLine(const X509_NAME* name);
std::string commonName(const X509* certificate);

// "RSA 2048" or "ECDSA P-256": the key's algorithm and size.
std::string keyDescription(const EVP_PKEY* key);

}  // namespace kelvarion::signing
