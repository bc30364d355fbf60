// kelvarion: official seals from the shell, over the library's exports.
//
//     kelvarion render --preset company --name "北京星河科技有限公司" --fit -o seal.png
//     kelvarion render -c seal.json --text1 "北京星河科技有限公司" -o seal.bmp
//     kelvarion template save acme --preset contract --name "北京星河科技有限公司"
//     kelvarion sign strokes.json -o signature.png
//     kelvarion stamp contract.pdf --preset company --sample --pages 2 --x 45 --y 50 -o signed.pdf
//
// Exit codes: 0 success, 1 a failed operation, 2 bad usage or bad input.
#include <CLI/CLI.hpp>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <sstream>
#include <utility>

#include "cli/errors.h"
#include "cli/command_line.h"
#include "commands/commands.h"
#include "cli/utf8_text.h"

namespace {

// The exit code once standard output is flushed: whatever a command or the
// help printed and could not be written (a full disk, a closed pipe) is a
// failure, whatever the command thought.
// `writeError` is the cause of a write that failed before, when known.
int finished(int code, int writeError = 0) {
    using namespace kelvarion::cli;
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return code;
    const int error = errno != 0 ? errno : writeError;
    std::fprintf(stderr, "kelvarion: cannot write to standard output%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return code == kExitSuccess ? kExitFailed : code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelvarion::cli;
    // A command lives for one drawing. Every large buffer (the canvas, the
    // emblem, the encoder's state) would otherwise be mapped afresh and
    // unmapped when freed, and each of its pages faulted in again by the
    // next one; kept in the heap, a freed buffer's pages serve the next.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    CLI::App app{"Draws official seals (stamps) and signatures with the kelvarion library.", "kelvarion"};
    app.set_version_flag("--version", "kelvarion 0.1.0");
    app.require_subcommand(1);
    app.get_formatter()->column_width(34);
    app.footer("Run `kelvarion COMMAND --help` for the options of a command.");

    // The command the words name is the first word that is no option (the
    // program's own options take no values). Only that one is added whole,
    // the others by name and summary; words that name no command get every
    // command whole, for the messages that say what was meant.
    using AddCommand = void (*)(CLI::App&, Action&, Detail);
    static constexpr std::pair<const char*, AddCommand> kCommands[] = {
        {"render", addRenderCommand}, {"presets", addPresetsCommand}, {"template", addTemplateCommand},
        {"sign", addSignCommand},     {"fonts", addFontsCommand},     {"stamp", addStampCommand},
        {"dataset", addDatasetCommand}, {"check", addCheckCommand},
        {"verify", addVerifyCommand}, {"complete-signature", addCompleteSignatureCommand},
        {"serve", addServeCommand},
    };
    const char* word = nullptr;
    for (int i = 1; i < argc && word == nullptr; ++i) {
        if (argv[i][0] != '-') word = argv[i];
    }
    const bool known = word != nullptr && std::any_of(std::begin(kCommands), std::end(kCommands), [&](const auto& c) {
        return std::strcmp(c.first, word) == 0;
    });
    Action action;
    for (const auto& [name, add] : kCommands) {
        const bool whole = word == nullptr ? false : !known || std::strcmp(name, word) == 0;
        add(app, action, whole ? Detail::Whole : Detail::Summary);
    }

    // A command that only groups others (kelvarion, kelvarion template),
    // given alone, shows what it groups.
    if (const std::string help = helpForBareCommand(app, argc, argv); !help.empty()) {
        errno = 0;
        const bool written = std::fputs(help.c_str(), stdout) >= 0;
        return finished(kExitSuccess, written ? 0 : errno);
    }
    try {
        checkCommandLine(app, argc, argv);
        app.parse(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s\n", printable(error.what(), true).c_str());
        return kExitBadUsage;
    } catch (const CLI::ParseError& error) {
        // --help and --version end here with 0; any other parse error is bad usage.
        const std::string kind = error.get_name();
        if (kind == "CallForHelp" || kind == "CallForAllHelp" || kind == "CallForVersion") {
            // Printed through the program's own standard output, whose
            // errors finished() reports.
            std::ostringstream out, err;
            const int code = app.exit(error, out, err);
            std::fputs(err.str().c_str(), stderr);
            errno = 0;
            const bool written = std::fputs(out.str().c_str(), stdout) >= 0;
            return finished(code, written ? 0 : errno);
        }
        std::fprintf(stderr, "kelvarion: %s\nRun with --help for more information.\n", printable(error.what(), true).c_str());
        return kExitBadUsage;
    }
    try {
        if (action) action();
        return finished(kExitSuccess);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kelvarion: %s\n", printable(error.what(), true).c_str());
        return kExitBadUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvarion: %s\n", printable(error.what(), true).c_str());
        return kExitFailed;
    }
}

void kelvarion::cli::warn(const std::string& message) {
    std::fprintf(stderr, "kelvarion: warning: %s\n", kelvarion::cli::printable(message, true).c_str());
}
