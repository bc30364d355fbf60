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

#include <cstdio>
#include <exception>

#include "cli_error.h"
#include "command_line.h"
#include "commands.h"
#include "gbk_text.h"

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

    Action action;
    addRenderCommand(app, action);
    addPresetsCommand(app, action);
    addTemplateCommand(app, action);
    addSignCommand(app, action);
    addFontsCommand(app, action);
    addStampCommand(app, action);

    // A command that only groups others (kelvarion, kelvarion template),
    // given alone, shows what it groups.
    if (const std::string help = helpForBareCommand(app, argc, argv); !help.empty()) {
        std::fputs(help.c_str(), stdout);
        return kExitSuccess;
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
        if (kind == "CallForHelp" || kind == "CallForAllHelp" || kind == "CallForVersion") return app.exit(error);
        std::fprintf(stderr, "kelvarion: %s\nRun with --help for more information.\n", printable(error.what(), true).c_str());
        return kExitBadUsage;
    }
    try {
        if (action) action();
        return kExitSuccess;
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
