// RFC 3161 time-stamps from a time-stamp authority over HTTP(S): a request
// with the SHA-256 of the data, a nonce and a request for the TSA's
// certificate, POSTed as application/timestamp-query; the answer is
// checked (granted, the same imprint and nonce) and its token handed back.
//
//     const std::string token = requestTimestamp("http://tsa.example/", signatureValue, 10);
#pragma once

#include <string>
#include <string_view>

namespace kelvarion::signing {

// The DER of the token (a CMS ContentInfo) for `data`; SigningError naming
// the cause when the server cannot be reached, does not answer within
// `timeoutSeconds` (connecting and each read), answers with something else
// or refuses.
std::string requestTimestamp(const std::string& url, std::string_view data, int timeoutSeconds);

// The time in a token, "YYYY-MM-DD HH:MM:SS UTC", and as seconds since
// 1970; false when the token cannot be read.
bool timestampTime(std::string_view token, std::string& text, long long& seconds);

}  // namespace kelvarion::signing
