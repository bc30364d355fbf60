// The stamp command's signing options (--certificate, --key, --pkcs11,
// --password-file, --tsa, --certify, two-step --prepare, ...) and the
// kelvarion_signer they make. A password or PIN is read from a file, an
// environment variable or the terminal, never from the command line; what
// the command reads itself (from the terminal) is wiped after the call.
#pragma once

#include <string>

#include "kelvarion_seal.h"

namespace CLI {
class App;
}

namespace kelvarion::cli {

struct SigningOptions {
    std::string certificate;  // a .p12/.pfx file, or PEM certificates
    std::string key;
    std::string chain;
    std::string pkcs11;
    std::string pkcs11Module;
    std::string passwordFile;
    std::string passwordEnv;
    std::string tsa;
    std::string tsaTimeout;
    std::string certify;
    std::string reason, location, field;
    std::string prepare;      // two-step: where the digest to sign goes
    std::string reserve;
    bool allowExpired = false;
    bool allowRewrite = false;
};

void addSigningOptions(CLI::App& command, SigningOptions& options);

// The signer the options describe, for as long as it lives; none when no
// signing option was given.
class SignerRequest {
public:
    explicit SignerRequest(const SigningOptions& options);
    ~SignerRequest();
    SignerRequest(const SignerRequest&) = delete;
    SignerRequest& operator=(const SignerRequest&) = delete;

    const kelvarion_signer* get() const { return active_ ? &signer_ : nullptr; }
    uint32_t stampFlags() const { return allowRewrite_ ? KELVARION_STAMP_ALLOW_REWRITE : 0; }
    // What the command says once signing succeeded ("" when it did not sign).
    std::string summary() const;

private:
    kelvarion_signer signer_{};
    bool active_ = false;
    bool allowRewrite_ = false;
    std::string prompted_;  // a password typed at the terminal, wiped on destruction
    const SigningOptions& options_;
};

// A password or PIN typed at the terminal without echo; UsageError when
// there is no terminal. The caller wipes it.
std::string askSecret(const std::string& prompt);
void wipe(std::string& secret);

}  // namespace kelvarion::cli
