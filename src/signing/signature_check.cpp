/*
 * Turns the DER of a CMS signature and the bytes it covers into a SignatureFacts, recording faults
 * in words instead of throwing. checkSignature decodes the structure, finds the one signer, then
 * fills in one independent verdict after another, and checkTimestamp adds those about the
 * time-stamp token. The time-stamp comes before the chain because it can supply the moment at
 * which the chain is judged. Only at the end is a single problem chosen from the verdicts.
 * loadTrust builds the certificate store that a caller may pass in as trust, and unlike the checks
 * it throws SigningError.
 */
#include "signature_check.h"

#include <openssl/ess.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "cades_signature.h"
#include "signing_error.h"
#include "signing_identity.h"
#include "timestamp_client.h"

namespace kelvarion::signing {

namespace {

// A view into the string's own memory, not a copy, so it must not outlive the CMS, PKCS7 or
// time-stamp object that owns the string.
std::string_view bytesOf(const ASN1_STRING* string) {
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)), static_cast<std::size_t>(ASN1_STRING_length(string))};
}

// Hashes in one call. The buffer has room for the largest digest EVP makes, and size tells how
// much of it was written: 32 bytes for SHA-256, 64 for SHA-512. A failed hash gives an empty
// string rather than an exception.
std::string digestOf(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr) != 1) return {};
    return std::string(reinterpret_cast<char*>(out), size);
}

std::string digestName(const EVP_MD* md) {
    switch (EVP_MD_get_type(md)) {
        case NID_sha1: return "SHA-1";
        case NID_sha256: return "SHA-256";
        case NID_sha384: return "SHA-384";
        case NID_sha512: return "SHA-512";
        default: return EVP_MD_get0_name(md);
    }
}

// Whether `certificate` chains to `trust` at `when` (0: now), with the
// other certificates as intermediates; the reason when it does not.
bool chainHolds(X509_STORE* trust, X509* certificate, STACK_OF(X509)* others, long long when, std::string& problem) {
    // The context borrows the store, the certificate and the intermediates, so the caller keeps
    // them alive during the call and still owns them afterwards. The others only help to build a
    // path; the trust anchors come from the store alone.
    StoreCtxPtr context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), trust, certificate, others) != 1) {
        problem = "the chain cannot be checked";
        return false;
    }
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    // Zero or less leaves OpenSSL's default, the current time. A past time lets a certificate that
    // has expired since then still pass.
    if (when > 0) X509_VERIFY_PARAM_set_time(parameters, static_cast<time_t>(when));
    // PDF signers' certificates carry no S/MIME or TLS purpose of their own.
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_ANY);
    if (X509_verify_cert(context.get()) == 1) return true;
    // The reason is kept in the context, not in the error queue, so clearing the queue next does
    // not lose it. The queue is emptied so that a later openSslReason does not pick up this
    // failure.
    problem = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
    ERR_clear_error();
    return false;
}

// Leaves facts.timestamp empty when the signature has no time-stamp, and sets it with a problem
// when there is one that cannot be used. checkSignature relies on that difference: only the second
// case becomes a fault of the signature.
void checkTimestamp(CMS_SignerInfo* info, X509_STORE* trust, SignatureFacts& facts) {
    // The token sits among the unsigned attributes because it is made over the finished signature
    // value, which the signed attributes go into.
    const int at = CMS_unsigned_get_attr_by_NID(info, NID_id_smime_aa_timeStampToken, -1);
    if (at < 0) return;
    TimestampFacts stamp;
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_unsigned_get_attr(info, at), 0);
    if (value == nullptr || value->type != V_ASN1_SEQUENCE) {
        stamp.problem = "the time-stamp attribute holds no token";
        facts.timestamp = stamp;
        return;
    }
    // For a SEQUENCE, ASN1_TYPE keeps the complete encoding with its tag and length, so these
    // bytes can go to d2i_PKCS7 as they are.
    const std::string_view token = bytesOf(value->value.sequence);
    const auto* p = reinterpret_cast<const unsigned char*>(token.data());
    Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(token.size())));
    TstInfoPtr tst(pkcs7 ? PKCS7_to_TS_TST_INFO(pkcs7.get()) : nullptr);
    ERR_clear_error();
    if (!tst) {
        stamp.problem = "the time-stamp token cannot be read";
        facts.timestamp = stamp;
        return;
    }
    timestampTime(token, stamp.time, stamp.seconds);
    // The imprint: the hash of the signature value, by the token's algorithm.
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(tst.get());
    const EVP_MD* md = EVP_get_digestbyobj(TS_MSG_IMPRINT_get_algo(imprint)->algorithm);
    const std::string_view signatureValue = bytesOf(CMS_SignerInfo_get0_signature(info));
    // The comparison is made by hand because the token check below is asked for the signature
    // only. With SHA-256 in the token, the 32 bytes hashed here from the signature value must
    // equal the 32 in the imprint. A digest algorithm OpenSSL does not know counts as no match.
    stamp.imprintMatches = md != nullptr && digestOf(md, signatureValue) == bytesOf(TS_MSG_IMPRINT_get_msg(imprint));
    // Reading d.sign is valid here because PKCS7_to_TS_TST_INFO has succeeded, which it does only
    // for a signed PKCS7.
    STACK_OF(X509)* certificates = pkcs7->d.sign != nullptr ? pkcs7->d.sign->cert : nullptr;
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(pkcs7.get());
    if (signers != nullptr && sk_PKCS7_SIGNER_INFO_num(signers) == 1) {
        // The certificate returned belongs to the PKCS7 and must not be freed. It is null when the
        // token does not carry it, and the authority's name then stays empty.
        X509* authority = PKCS7_cert_from_signer_info(pkcs7.get(), sk_PKCS7_SIGNER_INFO_value(signers, 0));
        if (authority != nullptr) stamp.authority = commonName(authority);
    }
    // Its own signature: against the trust file when there is one, else
    // with the certificate it carries alone.
    TsVerifyPtr check(TS_VERIFY_CTX_new());
    StorePtr ownStore;
    X509_STORE* store = trust;
    if (store == nullptr) {
        // No trust to judge the TSA by: the token's signature is checked
        // with its own certificate taken as the anchor.
        ownStore.reset(X509_STORE_new());
        for (int i = 0; certificates != nullptr && i < sk_X509_num(certificates); ++i) {
            X509_STORE_add_cert(ownStore.get(), sk_X509_value(certificates, i));
        }
        // Without this flag OpenSSL accepts only a self-signed certificate as the end of a chain,
        // and a token that carries just its TSA's certificate, issued by some CA, would fail.
        X509_VERIFY_PARAM_set_flags(X509_STORE_get0_param(ownStore.get()), X509_V_FLAG_PARTIAL_CHAIN);
        store = ownStore.get();
    }
    if (check && store != nullptr) {
        // The verify context releases its store when it is freed, so it is given a reference of
        // its own. For ownStore the count goes from 1 to 2 and back; without this the store, or
        // the caller's trust, would be released twice.
        X509_STORE_up_ref(store);
        TS_VERIFY_CTX_set_store(check.get(), store);
        TS_VERIFY_CTX_add_flags(check.get(), TS_VFY_SIGNATURE);
        stamp.signatureValid = TS_RESP_verify_token(check.get(), pkcs7.get()) == 1;
        if (!stamp.signatureValid) stamp.problem = "the time-stamp token's signature does not hold: " +
                                                    openSslReason("verification failed");
    }
    // Set after the signature's problem and so replaces it: when both fail, the imprint is the one
    // reported.
    if (!stamp.imprintMatches) stamp.problem = "the time-stamp is not over this signature's value";
    ERR_clear_error();
    facts.timestamp = stamp;
}

}  // namespace

SignatureFacts checkSignature(std::string_view cmsDer, std::string_view signedBytes, X509_STORE* trust,
                              long long claimedTime) {
    SignatureFacts facts;
    const auto* p = reinterpret_cast<const unsigned char*>(cmsDer.data());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(cmsDer.size())));
    ERR_clear_error();
    // Until parsed is set further down, each early return leaves the other fields at their
    // defaults and gives only the problem.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        facts.problem = "the signature is not a CMS SignedData";
        return facts;
    }
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    // One signer exactly, since SignatureFacts has room for the verdicts on one.
    if (infos == nullptr || sk_CMS_SignerInfo_num(infos) != 1) {
        facts.problem = "the signature has no signer or more than one";
        return facts;
    }
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, 0);
    CertificatesPtr certificates(CMS_get1_certs(cms.get()));
    // Ties the signer info to its certificate, found by the identifier the signer info holds. If
    // none fits, signer stays null below; it is otherwise borrowed from the CMS and not freed.
    if (CMS_set1_signers_certs(cms.get(), certificates.get(), 0) < 0) ERR_clear_error();
    X509* signer = nullptr;
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(info, nullptr, &signer, &digestAlgorithm, nullptr);
    if (signer == nullptr) {
        facts.problem = "the signature does not carry its signer's certificate";
        return facts;
    }
    facts.parsed = true;
    facts.signer = commonName(signer);
    facts.signerSubject = subjectLine(signer);
    facts.issuer = nameLine(X509_get_issuer_name(signer));
    facts.keyAlgorithm = keyDescription(X509_get0_pubkey(signer));
    const EVP_MD* md = EVP_get_digestbyobj(digestAlgorithm->algorithm);
    facts.digestAlgorithm = md != nullptr ? digestName(md) : "unknown";

    // The -3 makes OpenSSL return the attribute only if it occurs once and has a single value. A
    // missing or repeated messageDigest thus gives null, and digestMatches is false.
    const auto* digest = static_cast<const ASN1_OCTET_STRING*>(
        CMS_signed_get0_data_by_OBJ(info, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    facts.digestMatches = md != nullptr && digest != nullptr && digestOf(md, signedBytes) == bytesOf(digest);
    // This verifies the signature over the signed attributes, not over signedBytes. The bytes are
    // tied to the key only through the messageDigest compared above, so both verdicts must hold.
    facts.signatureValid = CMS_SignerInfo_verify(info) == 1;
    ERR_clear_error();

    // signing-certificate-v2 (or v1), as CAdES has it.
    const ASN1_STRING* v2 = static_cast<const ASN1_STRING*>(
        CMS_signed_get0_data_by_OBJ(info, OBJ_nid2obj(NID_id_smime_aa_signingCertificateV2), -3, V_ASN1_SEQUENCE));
    const ASN1_STRING* v1 = static_cast<const ASN1_STRING*>(
        CMS_signed_get0_data_by_OBJ(info, OBJ_nid2obj(NID_id_smime_aa_signingCertificate), -3, V_ASN1_SEQUENCE));
    facts.subFilterKind = v2 != nullptr || v1 != nullptr ? "CAdES" : "PKCS#7";
    facts.signingCertificateMatches = true;
    if (v2 != nullptr || v1 != nullptr) {
        // Copies of the pointers, because the d2i functions move the pointer they are given past
        // what they read.
        const unsigned char* q2 = v2 != nullptr ? ASN1_STRING_get0_data(v2) : nullptr;
        const unsigned char* q1 = v1 != nullptr ? ASN1_STRING_get0_data(v1) : nullptr;
        OpenSslPtr<ESS_SIGNING_CERT_V2, ESS_SIGNING_CERT_V2_free> second(
            q2 != nullptr ? d2i_ESS_SIGNING_CERT_V2(nullptr, &q2, ASN1_STRING_length(v2)) : nullptr);
        OpenSslPtr<ESS_SIGNING_CERT, ESS_SIGNING_CERT_free> first(
            q1 != nullptr ? d2i_ESS_SIGNING_CERT(nullptr, &q1, ASN1_STRING_length(v1)) : nullptr);
        STACK_OF(X509)* chain = sk_X509_new_null();
        sk_X509_push(chain, signer);
        // The final 1 makes the attribute mandatory, so one that is present but cannot be decoded
        // counts as a mismatch instead of passing as absent.
        facts.signingCertificateMatches = OSSL_ESS_check_signing_certs(first.get(), second.get(), chain, 1) > 0;
        // Frees the stack alone: the signer in it still belongs to the CMS and is used below.
        sk_X509_free(chain);
        ERR_clear_error();
    }
    const uint32_t usage = X509_get_key_usage(signer);
    // X509_get_key_usage gives UINT32_MAX when the certificate has no key usage extension, which
    // means no restriction. checkSigner applies the same test before signing, so the two should
    // change together.
    facts.keyUsageAllowsSigning = usage == UINT32_MAX || (usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;

    checkTimestamp(info, trust, facts);
    if (trust != nullptr) {
        const long long when = facts.timestamp && facts.timestamp->signatureValid ? facts.timestamp->seconds : claimedTime;
        facts.chain = chainHolds(trust, signer, certificates.get(), when, facts.chainProblem)
                          ? SignatureFacts::Chain::Trusted
                          : SignatureFacts::Chain::Untrusted;
    }

    // The order decides which fault is named when several hold. Changed bytes come first: if the
    // digest differs and the chain is untrusted too, only the digest is reported here, while
    // chainProblem still has the other. A chain that was NotChecked is no fault.
    if (!facts.digestMatches) {
        facts.problem = "the signed bytes have changed: their digest is not the one signed";
    } else if (!facts.signatureValid) {
        facts.problem = "the signature does not verify with the signer's certificate";
    } else if (!facts.signingCertificateMatches) {
        facts.problem = "the signing-certificate attribute names another certificate";
    } else if (!facts.keyUsageAllowsSigning) {
        facts.problem = "the signer's certificate may not make digital signatures";
    } else if (facts.timestamp && !facts.timestamp->problem.empty()) {
        facts.problem = facts.timestamp->problem;
    } else if (facts.chain == SignatureFacts::Chain::Untrusted) {
        facts.problem = "the signer's certificate does not chain to the trusted certificates: " + facts.chainProblem;
    }
    return facts;
}

StorePtr loadTrust(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SigningError("cannot read the trust file \"" + path + "\": " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    StorePtr store(X509_STORE_new());
    BioPtr bio = readingBio(bytes);
    int count = 0;
    // A read that gives no certificate ends the loop, and reaching the end of the file looks the
    // same and leaves an error in the queue, hence the clearing after it. The store takes its own
    // reference, so the one from the read is released here.
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store.get(), certificate);
        X509_free(certificate);
        ++count;
    }
    ERR_clear_error();
    if (count == 0) throw SigningError("the trust file \"" + path + "\" holds no PEM certificate");
    return store;
}

}  // namespace kelvarion::signing
