// The PDF stamping module's side of the call from the command
// (pdf_stamp_loader.cpp): its one export, and the command's warnings
// passed through.
#include <cstring>
#include <string>
#include <type_traits>

#include "cli_error.h"
#include "pdf_stamp.h"

namespace kelvarion::cli {
namespace {

void (*commandWarn)(const std::string&) = nullptr;

}  // namespace

// The module's warnings are the command's.
void warn(const std::string& message) {
    if (commandWarn != nullptr) commandWarn(message);
}

}  // namespace kelvarion::cli

// No exception leaves it: a failure comes back as the exit status and
// message the command reports.
extern "C" __attribute__((visibility("default"))) void kelvarion_cli_stamp_pdf(kelvarion::cli::PdfStampCall* call) {
    using namespace kelvarion::cli;
    try {
        if (std::strcmp(call->version, KELVARION_VERSION) != 0) {
            call->failure = kExitFailed;
            call->message = std::string("the PDF stamping module is of kelvarion ") + KELVARION_VERSION +
                            ", the command of " + call->version + ": install them together";
            return;
        }
        commandWarn = call->warn;
        stampPdfDocument(std::move(*call->job));
    } catch (const UsageError& error) {
        call->failure = kExitBadUsage;
        call->message = error.what();
    } catch (const std::exception& error) {
        call->failure = kExitFailed;
        call->message = error.what();
    } catch (...) {
        call->failure = kExitFailed;
        call->message = "the PDF could not be stamped";
    }
}

static_assert(std::is_same_v<decltype(kelvarion_cli_stamp_pdf), kelvarion::cli::PdfStampEntry>);
