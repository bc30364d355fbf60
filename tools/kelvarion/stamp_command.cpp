// `kelvarion stamp`: a seal (or a signature) put on a document, a PDF or a
// PNG or JPEG image, at its true size, where it is asked for, as ink that
// lets the page show through.
//
//     kelvarion stamp contract.pdf --preset company --sample --pages 3 --corner bottom-right --x 50 --y 60 -o out.pdf
//     kelvarion stamp contract.pdf --preset contract --sample --across 1-4 --y 100 -o out.pdf
//     kelvarion stamp scan.jpg --sign strokes.json --corner bottom-left --x 40 --y 30 --rotate 8 -o out.jpg
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli_error.h"
#include "commands.h"
#include "image_stamp.h"
#include "kelvarion.h"
#include "pdf_stamp.h"
#include "seal_drawing.h"
#include "seal_options.h"
#include "signature.h"

namespace kelvarion::cli {

namespace {

// The command line's values as typed. The callback that addStampCommand stores hands them to
// stamp(), which does the parsing and the checks between options.
struct StampOptions {
    SealOptions seal;
    std::string signFile;
    SignatureOverrides signature;
    std::string input;
    std::string output;
    std::string pages;
    // A text here, even a malformed one, switches stamp() to the cross-page way of placing the
    // seal; empty means one seal placed by --x and --y.
    std::string across;
    std::string corner = "bottom-right";
    // Kept as text so that an option left out (empty) differs from one given as 0. An empty x or y
    // can then be refused, while an empty rotate or opacity leaves Placement's own default in
    // force.
    std::string x, y, rotate, opacity;
};

// Turns the whole of an option's text into a number, or throws UsageError naming the option. Both
// bounds are allowed values: with 0 and 1, "1" passes and "1.01" is out of range.
double numberOption(const std::string& text, const std::string& option, double low, double high) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12mm" leaves end at the "m" and is
    // refused. Empty text leaves end at the terminator and needs its own test. strtod also accepts
    // "nan" and "inf", and turns "1e999" into infinity; isfinite refuses these, and a NaN would
    // otherwise slip past both range comparisons below.
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        throw UsageError(option + ": " + inQuotes(text) + " is not a number");
    }
    if (value < low || value > high) {
        throw UsageError(option + ": " + inQuotes(text) + " is out of range (" + formatNumber(low) + " to " +
                         formatNumber(high) + ")");
    }
    return value;
}

// The match is exact and case-sensitive, so "Top-Left" is refused. The default in StampOptions
// passes through here too and must stay one of these four names.
Corner cornerOption(const std::string& text) {
    if (text == "top-left") return Corner::TopLeft;
    if (text == "top-right") return Corner::TopRight;
    if (text == "bottom-left") return Corner::BottomLeft;
    if (text == "bottom-right") return Corner::BottomRight;
    throw UsageError("--corner: " + inQuotes(text) + " is not a corner (top-left, top-right, bottom-left, bottom-right)");
}

// Reads at most the first 1024 bytes, from which stamp() tells the input's kind. A file that
// cannot be opened is an OperationError, not a UsageError.
std::string headOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw OperationError("cannot read " + inQuotes(path) + ": " + std::strerror(errno));
    std::string head(1024, '\0');
    // Cuts the buffer to what was really read: a 300-byte file gives a 300-byte string, without
    // 724 trailing zero bytes.
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head;
}

// The extension of the output, which must name the input's kind (or none).
void checkOutputKind(const std::string& output, const char* kind, std::initializer_list<const char*> extensions) {
    std::string ext = std::filesystem::path(output).extension().string();
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char may hold in a non-ASCII name. Lowering the case lets "Scan.JPG" match ".jpg".
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext.empty()) return;
    for (const char* allowed : extensions) {
        if (ext == allowed) return;
    }
    throw UsageError("-o: " + inQuotes(output) + " does not name a " + kind + " file, and the stamped " + kind +
                     " is one (the output has the input's format)");
}

// Works from cheap checks to costly work: the options first, then the input's first bytes, then
// the seal or signature, and last the PDF or image job. What depends on the input's kind, such as
// --dpi or --pages, can be judged only after headOf.
void stamp(const StampOptions& options, const CLI::App& command) {
    const bool signature = !options.signFile.empty();
    if (signature && (!options.seal.preset.empty() || !options.seal.templateName.empty() || !options.seal.config.empty())) {
        throw UsageError("--sign: a stamp is a seal or a signature; give --sign or the seal's --preset, --template "
                         "or --config, not both");
    }
    Placement placement;
    placement.corner = cornerOption(options.corner);
    const bool across = !options.across.empty();
    if (across && !options.pages.empty()) throw UsageError("--across names the pages itself; leave out --pages");
    if (across && !options.x.empty()) {
        throw UsageError("--x: a cross-page seal lies at each page's right edge; give only --y");
    }
    if (options.output == "-") throw UsageError("-o: a stamped document is written to a file, not to standard output");
    if (!across && options.x.empty()) throw UsageError("--x: the distance of the seal's centre from the corner is needed");
    if (options.y.empty()) throw UsageError("--y: the distance of the seal's centre from the corner is needed");
    // Negative distances pass, down to -kMaxLength. With --across, x keeps Placement's default, as
    // --x was refused above.
    if (!across) placement.x = numberOption(options.x, "--x", -kMaxLength, kMaxLength);
    placement.y = numberOption(options.y, "--y", -kMaxLength, kMaxLength);
    if (!options.rotate.empty()) placement.rotation = numberOption(options.rotate, "--rotate", -360, 360);
    if (!options.opacity.empty()) placement.opacity = numberOption(options.opacity, "--opacity", 0, 1);
    // --dpi (a seal field) is the image's resolution here: the seal is
    // drawn at the image's own.
    std::string dpiText;
    for (const auto& [key, option] : options.seal.given) {
        // count() tells whether the option was really on the command line, so that a dpi the user
        // did not type is not taken for a request.
        if (key == "dpi" && option->count() != 0) dpiText = options.seal.fields.at("dpi");
    }
    // 0 stands for "not given"; it cannot clash with a typed value, since those start at 1.
    double dpi = 0;
    if (!dpiText.empty()) dpi = numberOption(dpiText, "--dpi", 1, kMaxDpi);

    const std::string head = headOf(options.input);
    RasterKind rasterKind{};
    const bool pdf = looksLikePdf(head);
    // rasterKindOf fills rasterKind and is not called for a PDF, so rasterKind means something on
    // the image path alone.
    if (!pdf && !rasterKindOf(head, rasterKind)) {
        throw UsageError(inQuotes(options.input) + " is not a PDF, PNG or JPEG file");
    }

    // The stamp: a seal from the seal options, or a signature.
    SealDescription seal;
    // Either this or seal is filled, as the signature flag says; the other stays as constructed
    // and must not be drawn.
    SignatureDrawing strokes;
    if (signature) {
        strokes = readSignature(options.signFile, options.signature);
    } else {
        seal = resolveSeal(options.seal);
        checkSealLayout(seal, options.seal);
    }
    EmblemRegistry emblems;

    if (pdf) {
        if (!dpiText.empty()) throw UsageError("--dpi: a PDF has no resolution; the seal goes in at its size in mm");
        checkOutputKind(options.output, "PDF", {".pdf"});
        PdfStamp job;
        job.input = options.input;
        job.output = options.output;
        job.placement = placement;
        job.across = across;
        job.pagesOption = across ? "--across" : "--pages";
        // Without --pages the text becomes "1", so a PDF gets its first page stamped.
        job.pagesText = across ? options.across : (options.pages.empty() ? "1" : options.pages);
        // The list's form is checked before the seal is drawn; its pages
        // against the document once it is read.
        if (across) {
            checkAcross(job.pagesText);
        } else if (job.pagesText != "all") {
            // Called for its errors; the result is dropped and the text itself travels in the job.
            // "all" is not a range, so it skips this check.
            pageRanges(job.pagesText, "--pages");
        }
        job.sealPdf = signature ? signatureDocument(strokes, KELVARION_VECTOR_PDF)
                                : sealDocument(seal, emblems.emblemNumber(seal), KELVARION_VECTOR_PDF);
        stampPdf(std::move(job));
        // Ends the PDF path; everything below deals with images.
        return;
    }
    if (across) throw UsageError("--across: a cross-page seal runs across the pages of a PDF, not an image");
    if (!options.pages.empty()) throw UsageError("--pages: an image has one page; leave out --pages");
    checkOutputKind(options.output, rasterKind == RasterKind::Png ? "PNG" : "JPEG",
                    rasterKind == RasterKind::Png ? std::initializer_list<const char*>{".png"}
                                                  : std::initializer_list<const char*>{".jpg", ".jpeg", ".jpe"});
    ImageStamp job;
    job.input = options.input;
    job.output = options.output;
    job.kind = rasterKind;
    job.dpi = dpi;
    job.placement = placement;
    // Looked up once, outside the callback, so each drawing of the seal uses the same number. A
    // signature has no seal to look up and gets 0.
    const uint32_t number = signature ? 0 : emblems.emblemNumber(seal);
    // The resolution comes from stampImage, so the seal is drawn when that is known. The lambda
    // holds references to locals of this function, so job.draw must not be kept or called after
    // stamp() returns.
    job.draw = [&](uint32_t resolution) {
        if (signature) return drawSignature(strokes);
        // A copy takes the new dpi and seal keeps its own. It is validated again because the dpi
        // has changed since the seal was resolved.
        SealDescription atResolution = seal;
        atResolution.dpi = resolution;
        validateSeal(atResolution);
        return drawSeal(atResolution, number);
    };
    stampImage(job);
    (void)command;
}

}  // namespace

// Registers the subcommand; parsing fills the options and its callback stores the work in action,
// to be run later. For Detail::Summary the name and description are enough, and no options are
// added.
void addStampCommand(CLI::App& app, Action& action, Detail detail) {
    // Shared, because CLI11 writes into these fields during parsing and the stored action reads
    // them after this function has returned.
    auto options = std::make_shared<StampOptions>();
    CLI::App* command = app.add_subcommand("stamp", "put a seal or a signature on a PDF, PNG or JPEG document");
    if (detail == Detail::Summary) return;
    command->footer(
        "The seal goes on at its true size, its centre --x and --y mm from the --corner of the page as\n"
        "it is seen (whatever the PDF's boxes, rotation and user unit), turned --rotate degrees\n"
        "counter-clockwise, as ink: blended as multiply, so the text under it shows through. In a PDF it\n"
        "is vector content added as an incremental update, the rest of the file kept byte for byte;\n"
        "an image is stamped at its own resolution (pHYs, JFIF density, or --dpi when it records none).\n"
        "--across N-M splits the seal into equal vertical slices, one at the right edge of each page,\n"
        "at the same height: laid side by side, the pages show the whole seal (a cross-page seal).\n"
        "Example: kelvarion stamp contract.pdf --preset company --sample --pages 2 --x 45 --y 50 -o signed.pdf");
    addSealOptions(*command, options->seal);
    command->add_option("input", options->input, "the PDF, PNG or JPEG file to stamp")->required()->type_name("FILE");
    command->add_option("-o,--output", options->output, "the stamped file, of the input's format (may be the input)")
        ->required()
        ->type_name("FILE");
    command->add_option("--sign", options->signFile, "stamp the signature of this JSON file of strokes instead of a seal "
                                                     "(see `kelvarion sign --help`)")
        ->type_name("FILE");
    command->add_option("--pages", options->pages, "PDF pages to stamp: 1,3-5 or all (default 1)")->type_name("LIST");
    command->add_option("--across", options->across, "a cross-page seal over pages N to M")->type_name("N-M");
    command->add_option("--corner", options->corner,
                        "the corner the position is measured from: top-left, top-right, bottom-left, bottom-right "
                        "(default)")
        ->type_name("CORNER");
    command->add_option("--x", options->x, "the seal's centre from the corner's side edge, mm")->type_name("MM");
    command->add_option("--y", options->y, "the seal's centre from the corner's top or bottom edge, mm")->type_name("MM");
    command->add_option("--rotate", options->rotate, "degrees, counter-clockwise (default 0)")->type_name("DEGREES");
    command->add_option("--opacity", options->opacity, "0 to 1 (default 1)")->type_name("NUMBER");
    // The callback stamps nothing itself. It holds action by reference, so the caller's action
    // must outlive the parsing; the inner lambda copies the shared pointer and so keeps the
    // options alive. The app must still exist when the action runs, as it owns the command and its
    // options.
    command->callback([options, command, &action] { action = [options, command] { stamp(*options, *command); }; });
}

}  // namespace kelvarion::cli
