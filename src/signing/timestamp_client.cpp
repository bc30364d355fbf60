/*
 * Gets an RFC 3161 time-stamp token over HTTP and reads the time out of one. requestTimestamp
 * splits the URL, builds a request with a hash of the data and a fresh nonce, posts it, and
 * returns the token only if the reply was granted and answers that same request. It does not
 * verify the token's signature, which checkTimestamp does later. Faults in the URL or the server's
 * answer are SigningErrors, while failing to build the request or the check is a plain
 * runtime_error.
 */
#include "timestamp_client.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <ctime>

#include "cades_signature.h"
#include "openssl_handles.h"
#include "signing_error.h"

namespace kelvarion::signing {

namespace {

// The two halves go to different places: the origin to the HTTP client, the path to the request.
struct Url {
    std::string origin;  // scheme://host[:port]
    std::string path;
};

Url splitUrl(const std::string& url) {
    const std::size_t scheme = url.find("://");
    // The comparison is exact, so a scheme in capitals is refused.
    if (scheme == std::string::npos || (url.compare(0, scheme, "http") != 0 && url.compare(0, scheme, "https") != 0)) {
        throw SigningError("the time-stamp server \"" + url + "\" is not an http:// or https:// URL");
    }
    // For http and the host h followed by /t, scheme is 4, the host starts at 7 and the slash is
    // found at 8. A slash found at 7 would mean an empty host. With no slash, the whole URL is the
    // origin and the path becomes "/".
    const std::size_t path = url.find('/', scheme + 3);
    if (path == scheme + 3) throw SigningError("the time-stamp server's URL \"" + url + "\" names no host");
    return {url.substr(0, path), path == std::string::npos ? "/" : url.substr(path)};
}

// On success the caller owns the nonce put in nonceOut; on failure it is freed here and nonceOut
// is left alone.
TsReqPtr timestampRequest(std::string_view data, ASN1_INTEGER** nonceOut) {
    TsReqPtr request(TS_REQ_new());
    TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* algorithm = X509_ALGOR_new();
    ASN1_INTEGER* nonce = ASN1_INTEGER_new();
    unsigned char random[8];
    const std::string digest = sha256(data);
    bool ok = request && imprint && algorithm && nonce && RAND_bytes(random, sizeof random) == 1;
    // BN_bin2bn would read the bytes as positive anyway, but a first byte such as 0xff would make
    // DER add a zero byte before it; 0x7f keeps the integer within 8 bytes.
    random[0] &= 0x7f;  // positive
    BIGNUM* number = ok ? BN_bin2bn(random, sizeof random, nullptr) : nullptr;
    // The && chain stops at the first failure, so a null from an earlier step is not used by a
    // later one. The last call asks the TSA to include its certificate, without which
    // checkTimestamp could not verify the token when no trust file is given.
    ok = ok && number != nullptr && BN_to_ASN1_INTEGER(number, nonce) != nullptr &&
         X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) == 1 &&
         TS_MSG_IMPRINT_set_algo(imprint, algorithm) == 1 &&
         TS_MSG_IMPRINT_set_msg(imprint, reinterpret_cast<unsigned char*>(const_cast<char*>(digest.data())),
                                static_cast<int>(digest.size())) == 1 &&
         TS_REQ_set_version(request.get(), 1) == 1 && TS_REQ_set_msg_imprint(request.get(), imprint) == 1 &&
         TS_REQ_set_nonce(request.get(), nonce) == 1 && TS_REQ_set_cert_req(request.get(), 1) == 1;
    // The setters copied what they were given, so these are freed whether or not the request
    // succeeded.
    BN_free(number);
    TS_MSG_IMPRINT_free(imprint);
    X509_ALGOR_free(algorithm);
    if (!ok) {
        ASN1_INTEGER_free(nonce);
        throw std::runtime_error("cannot make a time-stamp request: " + openSslReason("out of memory"));
    }
    *nonceOut = nonce;
    return request;
}

// Puts the server's own words after the number, as in "status 2: bad request". The words are
// optional, and the number then stands alone.
std::string statusText(TS_RESP* response) {
    TS_STATUS_INFO* status = TS_RESP_get_status_info(response);
    std::string text = "status " + std::to_string(ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status)));
    const STACK_OF(ASN1_UTF8STRING)* words = TS_STATUS_INFO_get0_text(status);
    for (int i = 0; words != nullptr && i < sk_ASN1_UTF8STRING_num(words); ++i) {
        const ASN1_UTF8STRING* word = sk_ASN1_UTF8STRING_value(words, i);
        text += ": " + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(word)),
                                   static_cast<std::size_t>(ASN1_STRING_length(word)));
    }
    return text;
}

}  // namespace

std::string requestTimestamp(const std::string& url, std::string_view data, int timeoutSeconds) {
    const Url where = splitUrl(url);
    ASN1_INTEGER* nonce = nullptr;
    TsReqPtr request = timestampRequest(data, &nonce);
    const OpenSslPtr<ASN1_INTEGER, ASN1_INTEGER_free> nonceHolder(nonce);
    const std::string query = toDer<TS_REQ>(request.get(), i2d_TS_REQ);

    httplib::Client client(where.origin);
    if (!client.is_valid()) throw SigningError("the time-stamp server \"" + url + "\" is not a URL that can be used");
    // Each limit applies on its own, so with 10 seconds a slow connection followed by a slow reply
    // can take longer than 10 in total.
    client.set_connection_timeout(timeoutSeconds, 0);
    client.set_read_timeout(timeoutSeconds, 0);
    client.set_write_timeout(timeoutSeconds, 0);
    // A redirect is not followed; it arrives as a 3xx status and is refused below as not 200.
    client.set_follow_location(false);
    httplib::Result result = client.Post(where.path, query, "application/timestamp-query");
    if (!result) {
        const httplib::Error error = result.error();
        const std::string why = error == httplib::Error::Read || error == httplib::Error::ConnectionTimeout
                                    ? "did not answer within " + std::to_string(timeoutSeconds) + " s"
                                    : "cannot be reached (" + httplib::to_string(error) + ")";
        throw SigningError("the time-stamp server " + url + " " + why + "; nothing was signed");
    }
    if (result->status != 200) {
        throw SigningError("the time-stamp server " + url + " answered HTTP " + std::to_string(result->status) +
                           "; nothing was signed");
    }
    const std::string& body = result->body;
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    TsRespPtr response(d2i_TS_RESP(nullptr, &p, static_cast<long>(body.size())));
    if (!response) {
        ERR_clear_error();
        throw SigningError("the time-stamp server " + url + " answered with something that is not a time-stamp reply");
    }
    const long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get())));
    // 0 is granted and 1 is granted with modifications; other values are refusals. The token is
    // tested too because it is an optional field of the reply.
    if ((status != 0 && status != 1) || TS_RESP_get_token(response.get()) == nullptr) {
        throw SigningError("the time-stamp server " + url + " refused the request (" + statusText(response.get()) + ")");
    }
    // The token must be for this request: its imprint and nonce.
    TsVerifyPtr check(TS_REQ_to_TS_VERIFY_CTX(request.get(), nullptr));
    if (!check) throw std::runtime_error("cannot check the time-stamp: " + openSslReason("out of memory"));
    // Replaces the flags that came with the request, leaving version, imprint and nonce. The nonce
    // is what rules out an old reply for the same data.
    TS_VERIFY_CTX_set_flags(check.get(), TS_VFY_VERSION | TS_VFY_IMPRINT | TS_VFY_NONCE);
    if (TS_RESP_verify_response(check.get(), response.get()) != 1) {
        throw SigningError("the time-stamp server " + url + " answered for another request: " +
                           openSslReason("the imprint or the nonce differ"));
    }
    // Only the token is returned, without the status around it: the form that timestampTime and
    // checkTimestamp decode.
    return toDer<PKCS7>(TS_RESP_get_token(response.get()), i2d_PKCS7);
}

bool timestampTime(std::string_view token, std::string& text, long long& seconds) {
    const auto* p = reinterpret_cast<const unsigned char*>(token.data());
    Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(token.size())));
    TstInfoPtr info(pkcs7 ? PKCS7_to_TS_TST_INFO(pkcs7.get()) : nullptr);
    ERR_clear_error();
    std::tm tm{};
    // On failure text and seconds keep the values the caller gave them.
    if (!info || ASN1_TIME_to_tm(TS_TST_INFO_get_time(info.get()), &tm) != 1) return false;
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &tm);
    text = buffer;
    // The fields are in UTC, and timegm reads them so: midnight on 2 January 1970 gives 86400.
    // mktime would shift the result by the local time zone.
    seconds = static_cast<long long>(timegm(&tm));
    return true;
}

}  // namespace kelvarion::signing
