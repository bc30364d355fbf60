/*
 * Turns a caller's signer into the request that signing and completion work from, stopping at the
 * first field that is wrong. The struct's size is settled first, then the texts are copied, and
 * only then are the rules between fields tested, because those rules read the copied texts. An
 * empty text in the request means that the field was not given.
 */
#include "api/signing.h"

#include <string>

#include "api/failure.h"
#include "api/seal_description.h"
#include "api/utf8.h"

namespace kelvarion::api {

namespace {

constexpr std::size_t kMaxReserve = 1 << 20;  // 1 MiB of signature is more than any chain needs

}  // namespace

// `signer` is read at once, so it must not be null; `name` becomes the first part of the field
// names in messages, as in "signer.key".
document::SigningRequest describeSigner(const kelvarion_signer* signer, const char* name) {
    const std::string prefix = std::string(name) + ".";
    const uint32_t size = signer->size;
    if (size < sizeof(kelvarion_signer) || size > kMaxDescriptionSize) {
        badArgument(prefix + "size", std::to_string(size) + ", but a kelvarion_signer is " +
                                         std::to_string(sizeof(kelvarion_signer)) + " bytes");
    }
    // Bytes beyond the known fields must be zero, so a caller built for a longer struct is refused
    // rather than having a setting silently ignored.
    for (uint32_t i = sizeof(kelvarion_signer); i < size; ++i) {
        if (reinterpret_cast<const uint8_t*>(signer)[i] != 0) {
            badArgument(prefix + "size", "the kelvarion_signer sets fields this version of the library does not know");
        }
    }
    // Null becomes an empty string while an empty string is refused. This lets the checks below
    // use empty() to mean "not given" without losing a caller's mistake.
    auto text = [&](const char* value, const char* field) {
        if (value == nullptr) return std::string();
        if (value[0] == '\0') badArgument(prefix + field, "empty (give NULL for none)");
        if (!isUtf8(value)) badArgument(prefix + field, "not UTF-8");
        return std::string(value);
    };
    document::SigningRequest request;
    request.pkcs12 = text(signer->pkcs12, "pkcs12");
    request.key = text(signer->key, "key");
    request.pkcs11Uri = text(signer->pkcs11_uri, "pkcs11_uri");
    request.pkcs11Module = text(signer->pkcs11_module, "pkcs11_module");
    request.certificates = text(signer->certificates, "certificates");
    request.chain = text(signer->chain, "chain");
    request.secretFile = text(signer->secret_file, "secret_file");
    request.secretVariable = text(signer->secret_env, "secret_env");
    request.timestampUrl = text(signer->tsa_url, "tsa_url");
    request.fieldName = text(signer->field_name, "field_name");
    request.reason = text(signer->reason, "reason");
    request.location = text(signer->location, "location");
    request.digestPath = text(signer->digest_path, "digest_path");
    // Each comparison counts as 0 or 1: a PKCS#12 file together with a key file gives 2 and is
    // refused. A sum of 0 passes, so having no key at all is not an error at this point.
    const int sources = !request.pkcs12.empty() + !request.key.empty() + !request.pkcs11Uri.empty();
    if (sources > 1) badArgument(prefix + "pkcs12", "give one key: a PKCS#12 file, a key file or a PKCS#11 URI");
    // A null secret must have size 0, but a secret that is not null may be empty and still counts
    // as one of the ways below.
    if (signer->secret == nullptr && signer->secret_size != 0) badArgument(prefix + "secret", "null");
    const int secrets = (signer->secret != nullptr) + !request.secretFile.empty() + !request.secretVariable.empty();
    if (secrets > 1) badArgument(prefix + "secret", "give the secret one way: its bytes, a file or a variable");
    request.secret = signer->secret;
    request.secretSize = signer->secret_size;
    if (signer->tsa_timeout < 0 || signer->tsa_timeout > 600) {
        badArgument(prefix + "tsa_timeout", std::to_string(signer->tsa_timeout) + " is out of range (1 to 600)");
    }
    // 0 stands for the default of 15; -1 and 601 were refused above.
    request.timestampTimeout = signer->tsa_timeout == 0 ? 15 : signer->tsa_timeout;
    if (signer->certify < KELVARION_CERTIFY_NONE || signer->certify > KELVARION_CERTIFY_ANNOTATIONS) {
        badArgument(prefix + "certify", std::to_string(signer->certify) + " is not a kelvarion_certification");
    }
    request.certify = signer->certify;
    // The complement keeps every bit except the two known flags, so a flag from a later library is
    // refused instead of being dropped.
    if (signer->flags & ~uint32_t{KELVARION_SIGN_ALLOW_EXPIRED | KELVARION_SIGN_PREPARE}) {
        badArgument(prefix + "flags", "unknown flags");
    }
    request.allowExpired = (signer->flags & KELVARION_SIGN_ALLOW_EXPIRED) != 0;
    request.prepare = (signer->flags & KELVARION_SIGN_PREPARE) != 0;
    if (signer->reserve > kMaxReserve) badArgument(prefix + "reserve", "more than 1 MiB");
    request.reserve = signer->reserve;
    // Must follow the reading of the flags, since it depends on request.prepare.
    if (!request.prepare && !request.digestPath.empty()) {
        badArgument(prefix + "digest_path", "given, but the signature is not prepared (KELVARION_SIGN_PREPARE)");
    }
    return request;
}

}  // namespace kelvarion::api
