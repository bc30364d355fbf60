/*
 * Loads a certificate, its chain and a private key from PKCS#12, PEM or DER files, and decides
 * whether they may be used to sign. Both loaders end in a SigningIdentity that owns what it holds;
 * the PEM one has to work out which certificate is the signer's, while PKCS12_parse does that
 * itself. Loading does not judge dates or key usage, nor, for PEM, that the key fits, so
 * checkSigner has to run before signing. The naming helpers at the end turn certificates and keys
 * into the words used in its messages and in checkSignature's facts.
 */
#include "signing_identity.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "signing_error.h"

namespace kelvarion::signing {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Opened in binary so that DER bytes arrive unchanged. The word in `what` goes into the message,
// to tell a missing key from a missing certificate file.
std::string readFile(const std::string& path, const char* what) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SigningError("cannot read the " + std::string(what) + " " + quoted(path) + ": " + std::strerror(errno));
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Every certificate of a PEM file (or the one of a DER file).
std::vector<X509Ptr> readCertificates(const std::string& path) {
    const std::string bytes = readFile(path, "certificate file");
    std::vector<X509Ptr> certificates;
    BioPtr bio = readingBio(bytes);
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(certificate);
    }
    ERR_clear_error();
    if (certificates.empty()) {
        // DER is tried only when not one PEM certificate was found. The pointer is a separate
        // variable because d2i_X509 moves it.
        const auto* der = reinterpret_cast<const unsigned char*>(bytes.data());
        if (X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(bytes.size()))) certificates.emplace_back(certificate);
        ERR_clear_error();
    }
    if (certificates.empty()) throw SigningError(quoted(path) + " holds no certificate (PEM or DER)");
    return certificates;
}

// Passed through OpenSSL to the callback and read again afterwards. `asked` records that the key
// was encrypted, which a null key alone does not tell. The secret is borrowed and may be null.
struct PassphraseSource {
    const Secret* secret;
    bool asked = false;
};

int passphraseCallback(char* buffer, int size, int, void* user) {
    auto* source = static_cast<PassphraseSource*>(user);
    source->asked = true;
    // A length equal to the buffer's is refused too: with 1024 bytes, a password of 1023 fits and
    // one of 1024 does not. Returning -1 makes the read fail. Having this callback at all, even
    // without a secret, keeps OpenSSL from prompting on the terminal.
    if (source->secret == nullptr || static_cast<int>(source->secret->size()) >= size) return -1;
    std::memcpy(buffer, source->secret->c_str(), source->secret->size());
    return static_cast<int>(source->secret->size());
}

// The identity's signer: the certificate that matches the key, the others
// its chain in the file's order.
SigningIdentity splitCertificates(std::vector<X509Ptr> certificates, KeyPtr key) {
    SigningIdentity identity;
    // Index 0 stands when there is no key, or when no certificate fits it. The second case is not
    // reported here: checkSigner finds the mismatch and throws.
    std::size_t signer = 0;
    if (key) {
        for (std::size_t i = 0; i < certificates.size(); ++i) {
            // With a file of issuer, signer, root and the signer's key, i = 1 matches, and the
            // chain becomes issuer, root. Each failed comparison leaves an error in OpenSSL's
            // queue, cleared after the loop.
            if (X509_check_private_key(certificates[i].get(), key.get()) == 1) {
                signer = i;
                break;
            }
        }
        ERR_clear_error();
    }
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        if (i == signer) {
            identity.certificate = std::move(certificates[i]);
        } else {
            identity.chain.push_back(std::move(certificates[i]));
        }
    }
    identity.key = std::move(key);
    return identity;
}

// Used for messages only, so a date that cannot be read becomes a question mark instead of an
// exception. The text takes 23 characters and its terminator.
std::string dateOf(const ASN1_TIME* time) {
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

}  // namespace

SigningIdentity loadPkcs12(const std::string& path, const Secret& password) {
    const std::string bytes = readFile(path, "PKCS#12 file");
    const auto* der = reinterpret_cast<const unsigned char*>(bytes.data());
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &der, static_cast<long>(bytes.size())));
    if (!p12) {
        ERR_clear_error();
        throw SigningError(quoted(path) + " is not a PKCS#12 file");
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* others = nullptr;
    // The outputs are raw pointers until the holders below take them, so nothing may throw between
    // a successful parse and those holders.
    int parsed = PKCS12_parse(p12.get(), password.c_str(), &key, &certificate, &others);
    if (parsed != 1) {
        // (PKCS12_parse checks the MAC itself: checked again only to say why
        // it failed, so that a good file costs one key derivation for it.)
        ERR_clear_error();
        // A file without a MAC skips this test, since there is nothing to tell a wrong password
        // by; it goes on to the second attempt and its general message.
        if (PKCS12_mac_present(p12.get()) &&
            PKCS12_verify_mac(p12.get(), password.c_str(), static_cast<int>(password.size())) != 1) {
            ERR_clear_error();
            throw SigningError("the password of " + quoted(path) + " is wrong");
        }
        // Files made by older tools encrypt with RC2 or 3DES, which OpenSSL
        // 3 keeps in its legacy provider.
        ERR_clear_error();
        // Static, so that each provider is loaded once per process and stays loaded. The default
        // provider is loaded by name as well because loading one explicitly turns off OpenSSL's
        // automatic use of the default, and later calls that need ordinary algorithms would then
        // fail.
        static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        static OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
        if (legacy != nullptr && fallback != nullptr) parsed = PKCS12_parse(p12.get(), password.c_str(), &key, &certificate, &others);
    }
    if (parsed != 1) {
        throw SigningError(quoted(path) + " cannot be opened: " + openSslReason("PKCS#12 parsing failed"));
    }
    KeyPtr keyHolder(key);
    X509Ptr certificateHolder(certificate);
    CertificatesPtr othersHolder(others);
    // A successful parse does not promise either object: a PKCS#12 file may hold certificates
    // only, and the outputs are then null.
    if (!keyHolder) throw SigningError(quoted(path) + " holds no private key");
    if (!certificateHolder) throw SigningError(quoted(path) + " holds no certificate for its key");
    SigningIdentity identity;
    identity.certificate = std::move(certificateHolder);
    identity.key = std::move(keyHolder);
    for (int i = 0; others != nullptr && i < sk_X509_num(others); ++i) {
        X509* issuer = sk_X509_value(others, i);
        // Each X509Ptr in the chain releases one reference, and the stack has its own, so the
        // entry needs a reference added before it is taken over.
        X509_up_ref(issuer);
        identity.chain.emplace_back(issuer);
    }
    return identity;
}

SigningIdentity loadPemIdentity(const std::string& keyPath, const std::string& certificatesPath,
                                const Secret* passphrase) {
    std::vector<X509Ptr> certificates = readCertificates(certificatesPath);
    // Stays null when keyPath is empty, which is how two-step signing is asked for;
    // splitCertificates then takes the first certificate as the signer's.
    KeyPtr key;
    if (!keyPath.empty()) {
        const std::string bytes = readFile(keyPath, "key file");
        PassphraseSource source{passphrase};
        BioPtr bio = readingBio(bytes);
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, passphraseCallback, &source));
        // DER is tried only if no password was asked for. Once it was, the file is known to be an
        // encrypted PEM key, and another format could not explain the failure.
        if (!key && !source.asked) {
            ERR_clear_error();
            const auto* der = reinterpret_cast<const unsigned char*>(bytes.data());
            key.reset(d2i_AutoPrivateKey(nullptr, &der, static_cast<long>(bytes.size())));
        }
        ERR_clear_error();
        // The three causes are told apart by two facts. Asked with no passphrase means that one is
        // needed, asked with a passphrase means that it did not open the key, and not asked means
        // that neither format gave a key.
        if (!key && source.asked && passphrase == nullptr) {
            throw SigningError("the key " + quoted(keyPath) + " is encrypted: give its password in a file or an "
                               "environment variable");
        }
        if (!key && source.asked) throw SigningError("the password of the key " + quoted(keyPath) + " is wrong");
        if (!key) throw SigningError(quoted(keyPath) + " holds no private key (PEM or DER)");
    }
    return splitCertificates(std::move(certificates), std::move(key));
}

void addChain(SigningIdentity& identity, const std::string& path) {
    // The file is read in full before the loop starts, so a failure leaves the identity unchanged.
    // The certificates go after those already in the chain, with no check for duplicates.
    for (X509Ptr& certificate : readCertificates(path)) identity.chain.push_back(std::move(certificate));
}

// Needs an identity whose certificate is set, as both loaders here ensure. The first rule broken
// is the one thrown.
void checkSigner(const SigningIdentity& identity, std::time_t now, bool allowExpired) {
    X509* certificate = identity.certificate.get();
    const std::string who = "the certificate of " + commonName(certificate);
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate);
    if (publicKey == nullptr || (!EVP_PKEY_is_a(publicKey, "RSA") && !EVP_PKEY_is_a(publicKey, "EC"))) {
        throw SigningError(who + " has a key that is neither RSA nor ECDSA, the two kinds a PDF signature here may use");
    }
    // Skipped without a key, since in two-step signing there is nothing to compare.
    if (identity.key && X509_check_private_key(certificate, identity.key.get()) != 1) {
        ERR_clear_error();
        throw SigningError("the private key does not match " + who);
    }
    if (!allowExpired) {
        std::time_t at = now;
        // X509_cmp_time gives -1 for an earlier or equal time and 1 for a later one. At the very
        // second of notAfter the certificate therefore counts as expired, while at the very second
        // of notBefore it is already valid.
        if (X509_cmp_time(X509_get0_notAfter(certificate), &at) < 0) {
            throw SigningError(who + " expired on " + dateOf(X509_get0_notAfter(certificate)) +
                               " (--allow-expired signs with it all the same)");
        }
        if (X509_cmp_time(X509_get0_notBefore(certificate), &at) > 0) {
            throw SigningError(who + " is not valid before " + dateOf(X509_get0_notBefore(certificate)) +
                               " (--allow-expired signs with it all the same)");
        }
    }
    const uint32_t usage = X509_get_key_usage(certificate);
    // UINT32_MAX means that the certificate has no key usage extension and so no limit; otherwise
    // one of the two bits is enough.
    if (usage != UINT32_MAX && (usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0) {
        throw SigningError(who + " may not make digital signatures: its key usage has neither digitalSignature nor "
                           "nonRepudiation");
    }
}

std::string nameLine(const X509_NAME* name) {
    BioPtr out(BIO_new(BIO_s_mem()));
    // Clearing ESC_MSB keeps UTF-8 letters readable instead of escaped as hex, and clearing SPC_EQ
    // writes "CN=x" rather than "CN = x".
    X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SPC_EQ);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // The BIO's memory has no terminator and goes with the BIO, so the text is copied by its
    // length.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string subjectLine(const X509* certificate) { return nameLine(X509_get_subject_name(certificate)); }

std::string commonName(const X509* certificate) {
    const X509_NAME* name = X509_get_subject_name(certificate);
    // The -1 starts the search at the beginning, so the first common name wins if there are
    // several.
    const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at < 0) return subjectLine(certificate);
    unsigned char* utf8 = nullptr;
    // Converts from whichever ASN.1 string type the certificate uses. The buffer is newly
    // allocated and has to be freed here once copied.
    const int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    if (size < 0) return subjectLine(certificate);
    std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(size));
    OPENSSL_free(utf8);
    return text;
}

std::string keyDescription(const EVP_PKEY* key) {
    if (key == nullptr) return "unknown";
    if (EVP_PKEY_is_a(key, "RSA")) return "RSA " + std::to_string(EVP_PKEY_get_bits(key));
    if (EVP_PKEY_is_a(key, "EC")) {
        char curve[64] = {};
        std::size_t length = 0;
        if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length) == 1) {
            // OpenSSL names the group in its own way: "prime256v1" becomes "P-256" through its
            // NID. A curve with no NIST name, such as secp256k1, keeps the name OpenSSL gives it.
            const int nid = OBJ_sn2nid(curve);
            const char* nist = nid != NID_undef ? EC_curve_nid2nist(nid) : nullptr;
            return std::string("ECDSA ") + (nist != nullptr ? nist : curve);
        }
        return "ECDSA";
    }
    return EVP_PKEY_get0_type_name(key) != nullptr ? EVP_PKEY_get0_type_name(key) : "unknown";
}

}  // namespace kelvarion::signing
