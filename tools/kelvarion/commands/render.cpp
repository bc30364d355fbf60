/*
 * Registers the render subcommand and draws the seal it describes. Parsing fills one shared set of
 * options and stores an action; when run, the action settles the output format, resolves the seal
 * from its options and checks its layout, and then takes one of two paths: vector formats are
 * built as a document, the others are drawn as an image. Both end in a write to the chosen output.
 */
#include <CLI/CLI.hpp>

#include <memory>

#include "cli/command_line.h"
#include "commands/commands.h"
#include "output/image_output.h"
#include "descriptions/seal_drawing.h"
#include "cli/seal_options.h"

namespace kelvarion::cli {

namespace {

struct RenderOptions {
    SealOptions seal;
    std::string output;
    std::string format;
};

void render(const RenderOptions& options) {
    const ImageFormat format = chooseImageFormat(options.output, options.format);
    const SealDescription seal = resolveSeal(options.seal);
    // Checked ahead of both paths, so that a layout that is refused leaves no output written.
    checkSealLayout(seal, options.seal);
    if (isVectorFormat(format)) {
        // A vector format other than SVG comes out as PDF here, so a further one needs its own
        // case.
        const kelvarion_document_format kind = format == ImageFormat::Svg ? KELVARION_DOCUMENT_SVG : KELVARION_DOCUMENT_PDF;
        writeDocument(sealDocument(seal, kind), options.output);
        return;
    }
    writeImage(*drawSeal(seal), options.output, format);
}

}  // namespace

void addRenderCommand(CLI::App& app, Action& action, Detail detail) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand("render", "draw a seal as PNG, BMP, Base64 text, SVG or PDF");
    if (detail == Detail::Summary) return;
    command->footer(
        "Fields come from the preset or template, then the --config file, then the preset fields\n"
        "(--name, --title, --code, ...) and the field options. A preset's sample texts are drawn\n"
        "only with --sample. Every drawing is checked for texts that overlap, run into the border\n"
        "or leave the seal (warnings; --strict fails instead); --fit sizes a round seal's arc texts.\n"
        "PNG (the default) is the seal colour with the ink as its alpha (a palette). SVG and PDF\n"
        "are the same drawing as vectors, at the image's size in millimetres; the PDF's ink is\n"
        "blended as multiply, so text under the seal shows through (see `kelvarion stamp`).\n"
        "Example: kelvarion render --preset company --name \"北京星河科技有限公司\" --fit -o seal.png");
    // The parser writes into *options after this function has returned; the shared pointer
    // captured below keeps it alive for the action.
    addSealOptions(*command, options->seal);
    command->add_option("-o,--output", options->output, "the image file, \"-\" for standard output")
        ->required()
        ->type_name("FILE");
    command->add_option("-f,--format", options->format,
                        "png, bmp, base64 (the text of the BMP), svg or pdf; default: from the output's extension")
        ->type_name("FORMAT");
    addKeepLinksOption(*command);
    command->callback([options, &action] { action = [options] { render(*options); }; });
}

}  // namespace kelvarion::cli
