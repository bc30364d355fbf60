/*
 * Turns the command line's signing options into the kelvarion_signer handed to the library.
 * addSigningOptions binds each option to a field of SigningOptions; after parsing, the
 * SignerRequest constructor checks which options go together, asks for a password or PIN where one
 * is needed, and fills the signer. Text fields of the signer are pointers, not copies: they lead
 * into the SigningOptions strings and into the secret the request holds. The options must
 * therefore stay alive and unchanged for as long as the signer is used. Bad input ends in a
 * UsageError.
 */
#include "cli/signing_options.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "cli/errors.h"

namespace kelvarion::cli {

namespace {

// Goes by the file name alone, in any letter case: "me.P12" counts as PKCS#12, while "me.p12.pem"
// has the extension ".pem" and is taken as PEM. The file is not opened.
bool isPkcs12(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
    // char can hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".p12" || ext == ".pfx";
}

// Matches exactly, so "Forms" is refused. Empty text means the option was not given and leaves the
// document uncertified.
int certifyOption(const std::string& text) {
    if (text.empty()) return KELVARION_CERTIFY_NONE;
    if (text == "no-changes") return KELVARION_CERTIFY_NO_CHANGES;
    if (text == "forms") return KELVARION_CERTIFY_FORMS;
    if (text == "annotations") return KELVARION_CERTIFY_ANNOTATIONS;
    throw UsageError("--certify: " + inQuotes(text) + " is not one of no-changes, forms, annotations");
}

// Both ends of the range are allowed. A number too large for long comes back from strtol as
// LONG_MAX or LONG_MIN, which the range check refuses as long as low and high lie inside those
// limits.
long wholeNumber(const std::string& text, const char* option, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "15s" leaves end at "s" and is
    // refused.
    if (text.empty() || *end != '\0' || value < low || value > high) {
        throw UsageError(std::string(option) + ": " + inQuotes(text) + " is not a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

// The pointer leads into the argument's own buffer, so pass a string that outlives the signer,
// never a temporary.
const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

void wipe(std::string& secret) {
    // explicit_bzero is not optimised away as a plain memset before clear() could be. It must run
    // first, since clear() sets the size to 0.
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

std::string askSecret(const std::string& prompt) {
    // Opens the terminal itself, so the question still works when standard input or output is
    // redirected.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw UsageError("the signer's password is needed: give --password-file or --password-env (there is no "
                         "terminal to ask on)");
    }
    termios saved{};
    // When the settings cannot be read, echo is left as it is and there is nothing to restore
    // later.
    const bool terminal = ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // With ECHO off, ECHONL still shows the newline, so later output starts on a line of its
        // own.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    [[maybe_unused]] const ssize_t shown = ::write(fd, prompt.data(), prompt.size());
    std::string secret;
    secret.reserve(256);  // one buffer: no copies left behind as it grows
    // Reads byte by byte up to the newline, which is not kept. End of input or a read error also
    // ends the loop, and the result may then be empty. The limit of 255 keeps the text within the
    // reserved buffer.
    for (char c; ::read(fd, &c, 1) == 1 && c != '\n' && secret.size() < 255;) secret.push_back(c);
    if (terminal) ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    return secret;
}

// CLI11 writes into these fields while parsing, so options must outlive the parse. Numbers are
// kept as text: empty then means not given, and the range is checked in SignerRequest.
void addSigningOptions(CLI::App& command, SigningOptions& options) {
    const char* group = "Signing (PDF)";
    command.add_option("--certificate", options.certificate,
                       "sign the PDF: a PKCS#12 file (.p12, .pfx), or PEM certificates (the signer's and its issuers) "
                       "with --key, --pkcs11 or --prepare")
        ->type_name("FILE")->group(group);
    command.add_option("--key", options.key, "the signer's private key (PEM or DER) for PEM --certificate")
        ->type_name("FILE")->group(group);
    command.add_option("--chain", options.chain, "more issuers' certificates (PEM)")->type_name("FILE")->group(group);
    command.add_option("--pkcs11", options.pkcs11, "the key on a PKCS#11 token: pkcs11:token=...;object=...")
        ->type_name("URI")->group(group);
    command.add_option("--pkcs11-module", options.pkcs11Module, "the token's PKCS#11 module (default: the engine's)")
        ->type_name("FILE")->group(group);
    command.add_option("--password-file", options.passwordFile,
                       "the key's password or the token's PIN: the first line of FILE (else asked on the terminal)")
        ->type_name("FILE")->group(group);
    command.add_option("--password-env", options.passwordEnv, "the password or PIN in this environment variable")
        ->type_name("NAME")->group(group);
    command.add_option("--tsa", options.tsa, "an RFC 3161 time-stamp server for the signature (PAdES B-T)")
        ->type_name("URL")->group(group);
    command.add_option("--tsa-timeout", options.tsaTimeout, "seconds to wait for the time-stamp server (default 15)")
        ->type_name("SECONDS")->group(group);
    command.add_option("--certify", options.certify,
                       "certify the document, allowing later: no-changes, forms (filling in and signing) or "
                       "annotations")
        ->type_name("WHAT")->group(group);
    command.add_option("--reason", options.reason, "the signature's reason")->type_name("TEXT")->group(group);
    command.add_option("--location", options.location, "where it was signed")->type_name("TEXT")->group(group);
    command.add_option("--field", options.field, "the signature field's name (default Signature<N>)")
        ->type_name("NAME")->group(group);
    command.add_option("--prepare", options.prepare,
                       "two-step signing: write the PDF prepared for an outside signer and the digest to sign (JSON) "
                       "to FILE; `kelvarion complete-signature` finishes it")
        ->type_name("FILE")->group(group);
    command.add_option("--reserve", options.reserve, "bytes at least kept for the signature (for --prepare)")
        ->type_name("BYTES")->group(group);
    command.add_flag("--allow-expired", options.allowExpired, "sign with a certificate outside its validity")
        ->group(group);
    command.add_flag("--allow-rewrite", options.allowRewrite,
                     "stamp or sign a damaged signed PDF by writing it anew: its signatures are lost")
        ->group(group);
}

SignerRequest::SignerRequest(const SigningOptions& options) : options_(options) {
    // Set before the early return, because stampFlags() must carry it even when nothing is signed.
    allowRewrite_ = options.allowRewrite;
    // One signing option is enough to count as a request to sign: --reason alone goes on to the
    // missing certificate error instead of being ignored. --allow-rewrite is left out, as it also
    // applies to plain stamping.
    const bool any = !options.certificate.empty() || !options.key.empty() || !options.pkcs11.empty() ||
                     !options.prepare.empty() || !options.tsa.empty() || !options.certify.empty() ||
                     !options.chain.empty() || !options.passwordFile.empty() || !options.passwordEnv.empty() ||
                     options.allowExpired || !options.reason.empty() || !options.location.empty() ||
                     !options.field.empty() || !options.reserve.empty() || !options.pkcs11Module.empty() ||
                     !options.tsaTimeout.empty();
    if (!any) return;
    if (options.certificate.empty()) {
        throw UsageError("--certificate: the signer's certificate is needed to sign (a PKCS#12 file, or PEM with "
                         "--key, --pkcs11 or --prepare)");
    }
    if (!options.passwordFile.empty() && !options.passwordEnv.empty()) {
        throw UsageError("--password-env: give the password one way, --password-file or --password-env");
    }
    // Comes before any field is filled, so that initialising cannot overwrite values taken from
    // the options.
    kelvarion_signer_init(&signer_);
    const bool pkcs12 = isPkcs12(options.certificate);
    if (pkcs12) {
        if (!options.key.empty() || !options.pkcs11.empty()) {
            throw UsageError("--key: a PKCS#12 file holds its key; leave out --key and --pkcs11");
        }
        if (!options.prepare.empty()) throw UsageError("--prepare: two-step signing takes the PEM certificates alone");
        signer_.pkcs12 = options.certificate.c_str();
    } else {
        signer_.certificates = options.certificate.c_str();
        if (!options.key.empty() && !options.pkcs11.empty()) throw UsageError("--pkcs11: give --key or --pkcs11, not both");
        if (!options.prepare.empty() && (!options.key.empty() || !options.pkcs11.empty())) {
            throw UsageError("--prepare: the key stays with the outside signer; leave out --key and --pkcs11");
        }
        // By now at most one way of signing is left; this refuses having none.
        if (options.key.empty() && options.pkcs11.empty() && options.prepare.empty()) {
            throw UsageError("--certificate: PEM certificates sign with --key, --pkcs11 or (two-step) --prepare");
        }
        signer_.key = orNull(options.key);
        signer_.pkcs11_uri = orNull(options.pkcs11);
        signer_.pkcs11_module = orNull(options.pkcs11Module);
    }
    signer_.chain = orNull(options.chain);
    signer_.secret_file = orNull(options.passwordFile);
    signer_.secret_env = orNull(options.passwordEnv);
    // A PKCS#12 file and a token always need their secret: asked for when
    // it is given no other way.
    if ((pkcs12 || !options.pkcs11.empty()) && options.passwordFile.empty() && options.passwordEnv.empty()) {
        // A PEM --key without a password option is not asked about here. The signer points into
        // prompted_, which must not change afterwards.
        prompted_ = askSecret(pkcs12 ? "Password of " + options.certificate + ": " : "PIN of the token: ");
        signer_.secret = prompted_.data();
        signer_.secret_size = prompted_.size();
    }
    signer_.tsa_url = orNull(options.tsa);
    if (!options.tsaTimeout.empty()) {
        // The range of 1 to 600 makes the narrowing cast lossless. Without the option, the field
        // stays as kelvarion_signer_init left it.
        signer_.tsa_timeout = static_cast<int32_t>(wholeNumber(options.tsaTimeout, "--tsa-timeout", 1, 600));
    }
    signer_.certify = certifyOption(options.certify);
    signer_.reason = orNull(options.reason);
    signer_.location = orNull(options.location);
    signer_.field_name = orNull(options.field);
    // The upper limit, 1 << 20, is 1048576 bytes.
    if (!options.reserve.empty()) signer_.reserve = static_cast<size_t>(wholeNumber(options.reserve, "--reserve", 1, 1 << 20));
    if (options.allowExpired) signer_.flags |= KELVARION_SIGN_ALLOW_EXPIRED;
    if (!options.prepare.empty()) {
        signer_.flags |= KELVARION_SIGN_PREPARE;
        signer_.digest_path = options.prepare.c_str();
    }
    // Set last, once every check has passed; until then get() returns null.
    active_ = true;
}

SignerRequest::~SignerRequest() { wipe(prompted_); }

// Only two-step signing has something to tell: where the digest went. A finished signature gives
// an empty string, just like no signing.
std::string SignerRequest::summary() const {
    if (!active_) return "";
    if (!options_.prepare.empty()) return "prepared for signing; the digest to sign is in " + inQuotes(options_.prepare);
    return "";
}

}  // namespace kelvarion::cli
