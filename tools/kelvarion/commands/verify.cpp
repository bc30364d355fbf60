// `kelvarion verify`: every signature of a PDF checked and reported (signer,
// times, algorithm, byte ranges, whether the whole document is covered,
// what later updates changed, the CMS check and the chain against
// --trust). Exits 0 only when every signature holds, 1 when one does not.
//
//     kelvarion verify signed.pdf --trust ca.pem
//     kelvarion verify signed.pdf --json
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "cli/errors.h"
#include "commands/commands.h"
#include "kelvarion_seal.h"

namespace kelvarion::cli {

namespace {

struct VerifyOptions {
    std::string input;
    std::string trust;
    bool json = false;
};

// Exit 1: the report has said which signature fails and why.
class NotValid : public OperationError {
public:
    NotValid() : OperationError("not every signature holds") {}
};

void verify(const VerifyOptions& options) {
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) throw OperationError("the library could not create a context");
    const std::unique_ptr<kelvarion_context, void (*)(kelvarion_context*)> owned(context, kelvarion_context_free);
    uint8_t* report = nullptr;
    size_t size = 0;
    int32_t valid = 0;
    const kelvarion_status status = kelvarion_verify_file(context, options.input.c_str(),
                                                          options.trust.empty() ? nullptr : options.trust.c_str(),
                                                          options.json ? 1 : 0, &report, &size, &valid);
    if (status != KELVARION_OK) {
        const std::string message = kelvarion_context_message(context);
        if (status == KELVARION_ERROR_BAD_ARGUMENT || status == KELVARION_ERROR_BAD_DOCUMENT) throw UsageError(message);
        throw OperationError(message);
    }
    std::fwrite(report, 1, size, stdout);
    kelvarion_bytes_free(report);
    std::fflush(stdout);
    if (valid == 0) throw NotValid();
}

}  // namespace

void addVerifyCommand(CLI::App& app, Action& action, Detail detail) {
    auto options = std::make_shared<VerifyOptions>();
    CLI::App* command = app.add_subcommand("verify", "check every signature of a PDF");
    if (detail == Detail::Summary) return;
    command->footer(
        "Each signature: its signer, the time it claims and its time-stamp's, its algorithm, the bytes it\n"
        "covers and whether that is the whole document, the CMS check, its chain against --trust, and\n"
        "what updates appended after it changed (pages, content, annotations, form fields), judged\n"
        "against the document's certification. Exit status 0 only when every signature holds.\n"
        "Example: kelvarion verify signed.pdf --trust ca.pem");
    command->add_option("input", options->input, "the PDF")->required()->type_name("FILE");
    command->add_option("--trust", options->trust, "trusted certificates (PEM) to check each signer's chain against")
        ->type_name("FILE");
    command->add_flag("--json", options->json, "the report as JSON");
    command->callback([options, &action] { action = [options] { verify(*options); }; });
}

}  // namespace kelvarion::cli
