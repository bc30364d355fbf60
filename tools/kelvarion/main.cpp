// kelvarion: official seals from the shell, over the library's exports.
//
//     kelvarion render --preset company -o seal.png
//     kelvarion render -c seal.json --text1 "北京星河科技有限公司" -o seal.bmp
//     kelvarion template save acme --preset contract
//     kelvarion sign strokes.json -o signature.png
//
// Exit codes: 0 success, 1 a failed operation, 2 bad usage or bad input.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "cli_error.h"
#include "commands.h"

int main(int argc, char** argv) {
    using namespace kelvarion::cli;
    CLI::App app{"Draws official seals (stamps) and signatures with the kelvarion library.", "kelvarion"};
    app.set_version_flag("--version", "kelvarion 0.1.0");
    app.require_subcommand(1);
    app.footer("Run `kelvarion COMMAND --help` for the options of a command.");

    Action action;
    addRenderCommand(app, action);
    addPresetsCommand(app, action);
    addTemplateCommand(app, action);
    addSignCommand(app, action);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end here with 0; any other parse error is bad usage.
        return app.exit(error) == 0 ? kExitSuccess : kExitBadUsage;
    }
    try {
        if (action) action();
        return kExitSuccess;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kelvarion: %s\n", error.what());
        return kExitBadUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvarion: %s\n", error.what());
        return kExitFailed;
    }
}

void kelvarion::cli::warn(const std::string& message) { std::fprintf(stderr, "kelvarion: warning: %s\n", message.c_str()); }
