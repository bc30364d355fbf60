/*
 * Builds CMS signatures around a key's signature value and checks those made elsewhere.
 * unsignedSignedData makes the skeleton; signedAttributes encodes its attributes for the key and
 * drops it, and assembleSignature makes it afresh to take the value. Both builds must encode to
 * the same attribute bytes, so nothing that varies between calls may enter the skeleton. A CMS
 * from outside is parsed, checked and encoded again instead. No state is kept between calls.
 */
#include "cades_signature.h"

#include <openssl/ess.h>
#include <openssl/pkcs7.h>

#include <algorithm>

#include "signing_error.h"

namespace kelvarion::signing {

namespace {

// The view borrows the string's memory, so it is good only while the object that owns the string
// lives.
std::string_view bytesOf(const ASN1_STRING* string) {
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)), static_cast<std::size_t>(ASN1_STRING_length(string))};
}

const unsigned char* unsignedBytes(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// A SignedData of one signer with the signed attributes in place and the
// signature value still empty. The signer is added with the certificate's
// public key: CMS_PARTIAL leaves the signing to us.
CmsPtr unsignedSignedData(const SigningIdentity& signer, std::string_view documentDigest) {
    // Raw bytes are wanted here: the same digest as 64 hex characters is refused.
    if (documentDigest.size() != 32) throw std::invalid_argument("a SHA-256 digest has 32 bytes");
    // CMS_DETACHED keeps the document out of the structure, and CMS_BINARY stops OpenSSL from
    // translating line ends as it would for MIME text.
    constexpr unsigned flags = CMS_PARTIAL | CMS_DETACHED | CMS_BINARY;
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!cms) throw std::runtime_error("cannot make a CMS structure: " + openSslReason("CMS_sign failed"));
    X509* certificate = signer.certificate.get();
    // (CMS_CADES adds signing-certificate-v2 with the certificate's SHA-256.)
    CMS_SignerInfo* info = CMS_add1_signer(cms.get(), certificate, X509_get0_pubkey(certificate), EVP_sha256(),
                                           flags | CMS_NOSMIMECAP | CMS_CADES);
    // The SignerInfo belongs to cms and must not be freed on its own.
    if (info == nullptr) throw SigningError("the certificate cannot sign: " + openSslReason("CMS_add1_signer failed"));
    for (const X509Ptr& issuer : signer.chain) {
        // (The root is left out: a verifier must have it already.)
        if (X509_check_issued(issuer.get(), issuer.get()) == X509_V_OK) continue;
        // The error queue is emptied because openSslReason reports the last error in it, and a
        // later failure would otherwise be given this one's reason.
        if (CMS_add1_cert(cms.get(), issuer.get()) != 1) ERR_clear_error();  // a duplicate
    }
    // These two are set by hand because no content passes through OpenSSL from which it could
    // derive them. A length of -1 marks the value as an ASN1_OBJECT to copy, while the digest goes
    // in as raw bytes. CMS_SignerInfo_sign must stay out of this path: it adds a signing-time,
    // which would differ between the two builds.
    if (CMS_signed_add1_attr_by_NID(info, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data), -1) != 1 ||
        CMS_signed_add1_attr_by_NID(info, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, documentDigest.data(),
                                    static_cast<int>(documentDigest.size())) != 1) {
        throw std::runtime_error("cannot add the signed attributes: " + openSslReason("out of memory"));
    }
    return cms;
}

// Gives a pointer into cms, or nullptr when there is no signer, more than one, or no SignedData.
// Callers that have just built cms with unsignedSignedData skip the null check, since that adds
// exactly one signer.
CMS_SignerInfo* onlySigner(CMS_ContentInfo* cms) {
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
    if (infos == nullptr || sk_CMS_SignerInfo_num(infos) != 1) return nullptr;
    return sk_CMS_SignerInfo_value(infos, 0);
}

// The signed attributes as they are signed: a universal SET OF, in DER's
// order (PKCS7_ATTR_SIGN sorts them as the encoder of the SignerInfo does).
std::string attributesDer(CMS_SignerInfo* info) {
    STACK_OF(X509_ATTRIBUTE)* attributes = sk_X509_ATTRIBUTE_new_null();
    if (attributes == nullptr) throw std::bad_alloc();
    for (int i = 0; i < CMS_signed_get_attr_count(info); ++i) sk_X509_ATTRIBUTE_push(attributes, CMS_signed_get_attr(info, i));
    unsigned char* der = nullptr;
    // With der null on entry, OpenSSL allocates the buffer itself, which is why it is released
    // with OPENSSL_free after the copy.
    const int size = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(attributes), &der, ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
    sk_X509_ATTRIBUTE_free(attributes);  // (the attributes stay the SignerInfo's)
    if (size <= 0) throw std::runtime_error("cannot encode the signed attributes");
    std::string result(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return result;
}

// An unsigned attribute lies outside what the key signed, so adding it leaves the signature valid.
// The token must be a complete DER encoding with its own tag and length, because a V_ASN1_SEQUENCE
// value is written out as it stands.
void addTimestamp(CMS_SignerInfo* info, std::string_view token) {
    if (token.empty()) return;
    if (CMS_unsigned_add1_attr_by_NID(info, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, token.data(),
                                      static_cast<int>(token.size())) != 1) {
        throw std::runtime_error("cannot add the time-stamp: " + openSslReason("out of memory"));
    }
}

std::string cmsDer(CMS_ContentInfo* cms) { return toDer<CMS_ContentInfo>(cms, i2d_CMS_ContentInfo); }

// False covers a wrong signature as well as a key or context that OpenSSL cannot use; the queue is
// cleared, so callers word the error themselves.
bool verifies(EVP_PKEY* key, std::string_view data, std::string_view value) {
    MdCtxPtr context(EVP_MD_CTX_new());
    const bool ok = context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(context.get(), unsignedBytes(value), value.size(), unsignedBytes(data), data.size()) == 1;
    ERR_clear_error();
    return ok;
}

CmsPtr parseCms(std::string_view der) {
    // d2i moves the pointer it is given past what it read, hence a local one.
    const unsigned char* p = unsignedBytes(der);
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    ERR_clear_error();
    return cms;
}

}  // namespace

// The braces choose the overload for pieces; without them this function would call itself without
// end.
std::string sha256(std::string_view bytes) { return sha256({bytes}); }

std::string sha256(std::initializer_list<std::string_view> pieces) {
    std::string digest(32, '\0');
    unsigned int size = 0;
    MdCtxPtr context(EVP_MD_CTX_new());
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    // Pieces are hashed as one run, so "ab" and "c" give the digest of "abc". After a failure the
    // remaining updates are skipped.
    for (const std::string_view piece : pieces) ok = ok && EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
    if (!ok || EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &size) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

// Needs only the certificate and chain of the signer, not its key, so it also serves when the key
// is held elsewhere.
std::string signedAttributes(const SigningIdentity& signer, std::string_view documentDigest) {
    CmsPtr cms = unsignedSignedData(signer, documentDigest);
    return attributesDer(onlySigner(cms.get()));
}

std::string signWithKey(EVP_PKEY* key, std::string_view signedAttributesDer) {
    MdCtxPtr context(EVP_MD_CTX_new());
    std::size_t size = 0;
    // The call with a null buffer signs nothing and only reports the largest size the signature
    // can have.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, unsignedBytes(signedAttributesDer), signedAttributesDer.size()) != 1) {
        throw SigningError("the key cannot sign: " + openSslReason("signing failed"));
    }
    std::string value(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(value.data()), &size,
                       unsignedBytes(signedAttributesDer), signedAttributesDer.size()) != 1) {
        throw SigningError("the key did not sign: " + openSslReason("signing failed"));
    }
    // An ECDSA value is often shorter than that bound: for P-256 the bound is 72 bytes and the
    // signature may take 70 or 71. Without the cut, zero bytes would trail it inside the CMS.
    value.resize(size);
    return value;
}

void checkSignatureValue(const X509* certificate, std::string_view signedAttributesDer, std::string_view value) {
    if (!verifies(X509_get0_pubkey(certificate), signedAttributesDer, value)) {
        throw SigningError("the signature value is not the certificate's key's signature of the digest that step one "
                           "wrote (a value for another document, another key or another digest?)");
    }
}

// The value goes in unverified, which lets signatureSizeBound pass filler. A value from outside
// must go through checkSignatureValue first.
std::string assembleSignature(const SigningIdentity& signer, std::string_view documentDigest, std::string_view value,
                              std::string_view timestampToken) {
    CmsPtr cms = unsignedSignedData(signer, documentDigest);
    CMS_SignerInfo* info = onlySigner(cms.get());
    if (ASN1_STRING_set(CMS_SignerInfo_get0_signature(info), value.data(), static_cast<int>(value.size())) != 1) {
        throw std::bad_alloc();
    }
    addTimestamp(info, timestampToken);
    return cmsDer(cms.get());
}

std::string acceptOutsideSignature(std::string_view der, std::string_view documentDigest, std::string_view timestampToken) {
    CmsPtr cms = parseCms(der);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        throw SigningError("the signature given is not a CMS SignedData (DER)");
    }
    CMS_SignerInfo* info = onlySigner(cms.get());
    if (info == nullptr) throw SigningError("the CMS given has no signer or more than one");
    // The -3 makes the lookup fail when the attribute occurs twice or holds more than one value,
    // so there is one digest to compare and no choice between several.
    const ASN1_OCTET_STRING* digest = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
        info, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    // This comparison ties the CMS to the document. CMS_SignerInfo_verify below checks only the
    // signature over the signed attributes, not that the digest among them is the right one.
    if (digest == nullptr || bytesOf(digest) != documentDigest) {
        throw SigningError("the CMS given signs another document: its message digest is not the prepared PDF's");
    }
    // Its signer's certificate, from the certificates it carries.
    STACK_OF(X509)* certificates = CMS_get1_certs(cms.get());
    // CMS_get1_certs hands over a stack with its own references, which holder releases on each way
    // out, throws included.
    CertificatesPtr holder(certificates);
    // Attaches to the signer the certificate that its identifier names, which the verification
    // below needs. Finding no match is not an error here; it shows as a null signerCertificate.
    if (CMS_set1_signers_certs(cms.get(), certificates, 0) < 0) ERR_clear_error();
    X509* signerCertificate = nullptr;
    CMS_SignerInfo_get0_algs(info, nullptr, &signerCertificate, nullptr, nullptr);
    if (signerCertificate == nullptr) throw SigningError("the CMS given does not carry its signer's certificate");
    if (CMS_SignerInfo_verify(info) != 1) {
        ERR_clear_error();
        throw SigningError("the CMS given does not verify: its signature is not its certificate's key's");
    }
    addTimestamp(info, timestampToken);
    // Re-encoding keeps the signed attributes' bytes: they were read in
    // DER's order, and DER's order is how they are written.
    return cmsDer(cms.get());
}

std::string signatureValueOf(std::string_view der) {
    CmsPtr cms = parseCms(der);
    CMS_SignerInfo* info = cms ? onlySigner(cms.get()) : nullptr;
    if (info == nullptr) throw SigningError("not a CMS of one signer");
    // Copied into a string because the bytes belong to cms, which is freed on return.
    return std::string(bytesOf(CMS_SignerInfo_get0_signature(info)));
}

// Measures a real assembly instead of adding up field sizes, so a change to the skeleton or a
// longer chain is counted by itself. The digest's content does not matter, only its 32 bytes.
std::size_t signatureSizeBound(const SigningIdentity& signer, std::size_t timestampTokenSize) {
    const std::string digest(32, '\0');
    const int maximum = EVP_PKEY_get_size(X509_get0_pubkey(signer.certificate.get()));
    if (maximum <= 0) throw SigningError("the certificate's key has no signature size");
    // The largest value the key can give, 256 bytes for RSA-2048; the filler is never verified.
    const std::string value(static_cast<std::size_t>(maximum), '\x7f');
    const std::size_t bare = assembleSignature(signer, digest, value).size();
    // The attribute around the token: its type, its SET and the unsigned
    // attributes' [1] tag, at most 4 + 11 + 4 + 4 bytes.
    return bare + (timestampTokenSize == 0 ? 0 : timestampTokenSize + 32);
}

}  // namespace kelvarion::signing
