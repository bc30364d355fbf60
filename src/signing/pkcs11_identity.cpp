// Keys on PKCS#11 tokens, through OpenSSL's pkcs11 engine (libp11): the
// engine opens the token's module, logs in with the PIN and hands out an
// EVP_PKEY whose signing happens on the token. The engine interface is
// deprecated in OpenSSL 3, and is still the one Debian's pkcs11 support
// offers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/engine.h>

#include <mutex>

#include "signing_error.h"
#include "signing_identity.h"

namespace kelvarion::signing {

namespace {

struct EngineDeleter {
    void operator()(ENGINE* engine) const {
        ENGINE_finish(engine);
        ENGINE_free(engine);
    }
};

// The engine stays loaded for the process: a key it handed out needs it
// for as long as the key lives, and unloading a module with a session open
// is not safe. One engine per module path.
ENGINE* pkcs11Engine(const std::string& modulePath) {
    static std::mutex lock;
    static std::string loadedModule;
    static std::unique_ptr<ENGINE, EngineDeleter> engine;
    const std::lock_guard<std::mutex> held(lock);
    if (engine) {
        if (loadedModule != modulePath) {
            throw SigningError("a PKCS#11 module is loaded already (" + loadedModule + "): one module per process");
        }
        return engine.get();
    }
    ENGINE_load_builtin_engines();
    ENGINE* raw = ENGINE_by_id("pkcs11");
    if (raw == nullptr) {
        ERR_clear_error();
        throw SigningError("OpenSSL's pkcs11 engine is not installed (Debian: libengine-pkcs11-openssl)");
    }
    if (!modulePath.empty() && ENGINE_ctrl_cmd_string(raw, "MODULE_PATH", modulePath.c_str(), 0) != 1) {
        ENGINE_free(raw);
        ERR_clear_error();
        throw SigningError("the pkcs11 engine does not take the module \"" + modulePath + "\"");
    }
    if (ENGINE_init(raw) != 1) {
        ENGINE_free(raw);
        throw SigningError("the PKCS#11 module \"" + modulePath + "\" cannot be loaded: " +
                           openSslReason("engine initialisation failed"));
    }
    engine.reset(raw);
    loadedModule = modulePath;
    return raw;
}

}  // namespace

SigningIdentity loadPkcs11Identity(const std::string& modulePath, const std::string& uri, const Secret& pin,
                                   const std::string& certificatesPath) {
    if (uri.rfind("pkcs11:", 0) != 0) throw SigningError("\"" + uri + "\" is not a pkcs11: URI");
    if (uri.find("pin-value") != std::string::npos || uri.find("pin-source") != std::string::npos) {
        throw SigningError("the PKCS#11 URI carries a PIN: give the PIN in a file or an environment variable, never "
                           "on the command line");
    }
    SigningIdentity identity = loadPemIdentity("", certificatesPath, nullptr);
    ENGINE* engine = pkcs11Engine(modulePath);
    if (ENGINE_ctrl_cmd_string(engine, "PIN", pin.c_str(), 0) != 1) {
        ERR_clear_error();
        throw SigningError("the pkcs11 engine does not take a PIN");
    }
    EVP_PKEY* key = ENGINE_load_private_key(engine, uri.c_str(), nullptr, nullptr);
    // The engine keeps its copy of the PIN only for the login.
    ENGINE_ctrl_cmd_string(engine, "PIN", "", 0);
    ERR_clear_error();
    if (key == nullptr) {
        throw SigningError("no private key at \"" + uri + "\" on the token (or the PIN is wrong)");
    }
    identity.key.reset(key);
    // The certificate of the file that matches the token's key is the signer's.
    if (X509_check_private_key(identity.certificate.get(), key) != 1) {
        ERR_clear_error();
        for (auto it = identity.chain.begin(); it != identity.chain.end(); ++it) {
            if (X509_check_private_key(it->get(), key) == 1) {
                std::swap(identity.certificate, *it);
                break;
            }
        }
        ERR_clear_error();
    }
    return identity;
}

}  // namespace kelvarion::signing
