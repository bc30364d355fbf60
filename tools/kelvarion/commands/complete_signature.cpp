// `kelvarion complete-signature`: step two of two-step signing. The PDF
// that `kelvarion stamp ... --prepare digest.json` prepared is completed
// with what the outside signer returned: a signature value (of the
// "signedAttributes" the digest file names) or a CMS (over its
// "documentDigest").
//
//     kelvarion complete-signature prepared.pdf --value signature.bin --certificate signer.pem -o signed.pdf
//     kelvarion complete-signature prepared.pdf --cms signature.p7s -o signed.pdf
#include <CLI/CLI.hpp>

#include <fstream>
#include <iterator>
#include <memory>

#include "cli/errors.h"
#include "commands/commands.h"
#include "kelvarion_seal.h"

namespace kelvarion::cli {

namespace {

// The arguments as typed. All but `value` and `cms`, which are read here, reach the library as
// text. An empty string means the option was not given.
struct CompleteOptions {
    std::string input, output, value, cms, certificate, chain, tsa;
};

// Takes the file as raw bytes: binary mode and stream buffer iterators leave white space and zero
// bytes as they are, which a DER file or a signature value needs.
std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw UsageError("cannot read " + inQuotes(path));
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Checks how the options go together, reads what the signer returned, and lets the library write
// the finished PDF. The option checks come before any file is opened.
void complete(const CompleteOptions& options) {
    // Equal means both are missing or both are given, and either is refused.
    if (options.value.empty() == options.cms.empty()) {
        throw UsageError("--value: give what the outside signer returned, --value or --cms (one of them)");
    }
    if (!options.value.empty() && options.certificate.empty()) {
        throw UsageError("--certificate: a signature value goes into a CMS with the signer's certificate (PEM)");
    }
    const std::string value = readAll(options.value.empty() ? options.cms : options.value);
    kelvarion_signer signer;
    kelvarion_signer_init(&signer);
    // The signer only borrows these strings, so `options` must outlive the call below. An option
    // not given is passed as null, not as an empty text.
    signer.certificates = options.certificate.empty() ? nullptr : options.certificate.c_str();
    signer.chain = options.chain.empty() ? nullptr : options.chain.c_str();
    signer.tsa_url = options.tsa.empty() ? nullptr : options.tsa.c_str();
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) throw OperationError("the library could not create a context");
    // Frees the context on every way out, including the throws below.
    const std::unique_ptr<kelvarion_context, void (*)(kelvarion_context*)> owned(context, kelvarion_context_free);
    // The same bytes argument carries either form; the flag after the size says which, 1 for a CMS
    // and 0 for a bare signature value.
    const kelvarion_status status = kelvarion_signature_complete(
        context, &signer, options.input.c_str(), reinterpret_cast<const uint8_t*>(value.data()), value.size(),
        options.cms.empty() ? 0 : 1, options.output.c_str());
    if (status != KELVARION_OK) {
        // Copied into a string of its own, because the context is freed while the exception leaves
        // this function.
        const std::string message = kelvarion_context_message(context);
        // Trouble with files, memory or something unavailable is an OperationError; every other
        // status is put down to what the user gave.
        if (status == KELVARION_ERROR_IO || status == KELVARION_ERROR_OUT_OF_MEMORY ||
            status == KELVARION_ERROR_UNAVAILABLE) {
            throw OperationError(message);
        }
        throw UsageError(message);
    }
}

}  // namespace

// The options are shared with the stored action, since it runs after this function has returned.
// For the summary only the name is added.
void addCompleteSignatureCommand(CLI::App& app, Action& action, Detail detail) {
    auto options = std::make_shared<CompleteOptions>();
    CLI::App* command = app.add_subcommand("complete-signature", "finish a two-step signature with what the signer returned");
    if (detail == Detail::Summary) return;
    command->footer(
        "Step one, `kelvarion stamp ... --certificate signer.pem --prepare digest.json -o prepared.pdf`,\n"
        "wrote the PDF with an empty signature and the digest to sign. An outside signer (a remote\n"
        "service, an HSM) signs \"signedAttributes\" (or their \"signedAttributesDigest\") and returns the\n"
        "value, or makes a CMS over \"documentDigest\"; this puts it in place, checked first.\n"
        "Example: kelvarion complete-signature prepared.pdf --value sig.bin --certificate signer.pem -o signed.pdf");
    command->add_option("input", options->input, "the prepared PDF")->required()->type_name("FILE");
    command->add_option("-o,--output", options->output, "the signed PDF")->required()->type_name("FILE");
    command->add_option("--value", options->value, "the signature value (binary: PKCS#1 v1.5 or DER ECDSA)")
        ->type_name("FILE");
    command->add_option("--cms", options->cms, "a CMS SignedData (DER) over the document digest")->type_name("FILE");
    command->add_option("--certificate", options->certificate, "the signer's certificate and its issuers (PEM)")
        ->type_name("FILE");
    command->add_option("--chain", options->chain, "more issuers' certificates (PEM)")->type_name("FILE");
    command->add_option("--tsa", options->tsa, "an RFC 3161 time-stamp server for the signature")->type_name("URL");
    // Parsing stores the work; nothing is read or written until the action is called.
    command->callback([options, &action] { action = [options] { complete(*options); }; });
}

}  // namespace kelvarion::cli
