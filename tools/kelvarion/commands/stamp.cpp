// `kelvarion stamp`: a seal (or a signature) put on a document, a PDF or a
// PNG, JPEG, TIFF or BMP image, at its true size, where it is asked for, as ink that
// lets the page show through.
//
//     kelvarion stamp contract.pdf --preset company --sample --pages 3 --corner bottom-right --x 50 --y 60 -o out.pdf
//     kelvarion stamp contract.pdf --preset contract --sample --across 1-4 --y 100 -o out.pdf
//     kelvarion stamp scan.jpg --sign strokes.json --corner bottom-left --x 40 --y 30 --rotate 8 -o out.jpg
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "cli/errors.h"
#include "cli/command_line.h"
#include "commands/commands.h"
#include "cli/interface_context.h"
#include "kelvarion_seal.h"
#include "output/output_file.h"
#include "cli/seal_options.h"
#include "descriptions/signature.h"
#include "cli/signing_options.h"
#include "descriptions/seal_drawing.h"

namespace kelvarion::cli {

namespace {

// Numbers stay as the text typed, so that an empty string means the option was not given; a zero
// could not be told from a missing value. stamp() turns them into numbers through numberOption.
// CLI11 writes into these fields by reference during the parse, so the object has to outlive it
// (see the shared pointer in addStampCommand).
struct StampOptions {
    SealOptions seal;
    std::string signFile;
    SignatureOverrides signature;
    std::string input;
    std::string output;
    std::string pages;
    std::string across;
    // Filled in from the start, so cornerOption gets a valid word when --corner is left out.
    std::string corner = "bottom-right";
    std::string x, y, rotate, opacity, quality;
    bool overAnnotations = false;
    SigningOptions signing;
};

// The whole text must be one finite number within low to high, both ends included. strtod stops at
// the first character it cannot use, so "50mm" leaves end at the "m" and is refused. Empty text
// needs its own test: strtod returns 0 for it with end already at the terminator. isfinite turns
// away "inf", an overflow such as 1e999, and "nan", which would slip through the range test
// because comparisons with it are false.
double numberOption(const std::string& text, const std::string& option, double low, double high) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        throw UsageError(option + ": " + inQuotes(text) + " is not a number");
    }
    if (value < low || value > high) {
        throw UsageError(option + ": " + inQuotes(text) + " is out of range (" + formatNumber(low) + " to " +
                         formatNumber(high) + ")");
    }
    return value;
}

// The words are matched exactly, case included: "Bottom-Right" is a usage error.
kelvarion_corner cornerOption(const std::string& text) {
    if (text == "top-left") return KELVARION_CORNER_TOP_LEFT;
    if (text == "top-right") return KELVARION_CORNER_TOP_RIGHT;
    if (text == "bottom-left") return KELVARION_CORNER_BOTTOM_LEFT;
    if (text == "bottom-right") return KELVARION_CORNER_BOTTOM_RIGHT;
    throw UsageError("--corner: " + inQuotes(text) + " is not a corner (top-left, top-right, bottom-left, bottom-right)");
}

// The kind is judged from the first 1024 bytes, not from the name: a PNG called scan.jpg counts as
// a PNG, and checkOutputKind then wants a .png output. A shorter file is passed on with the size
// really read.
kelvarion_document_kind kindOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw OperationError("cannot read " + inQuotes(path) + ": " + std::strerror(errno));
    uint8_t head[1024];
    const std::size_t size = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return kelvarion_document_kind_of(head, size);
}

// The extension of the output, which must name the input's kind (or none).
void checkOutputKind(const std::string& output, const char* kind, std::initializer_list<const char*> extensions) {
    // extension() keeps the dot, so the allowed names are written with theirs; "out.PDF" becomes
    // ".pdf" here and matches.
    std::string ext = std::filesystem::path(output).extension().string();
    // The cast to unsigned char matters for names that are not ASCII: tolower is undefined for a
    // negative char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext.empty()) return;
    for (const char* allowed : extensions) {
        if (ext == allowed) return;
    }
    throw UsageError("-o: " + inQuotes(output) + " does not name a " + kind + " file, and the stamped " + kind +
                     " is one (the output has the input's format)");
}

// 0x00BBGGRR <-> 0xRRGGBB.
uint32_t rgbOf(uint32_t colourRef) {
    // Red and blue change places, green stays and the top byte is dropped: 0x00112233 gives
    // 0x332211. The same swap works in both directions.
    return ((colourRef & 0xFF) << 16) | (colourRef & 0xFF00) | ((colourRef >> 16) & 0xFF);
}

// The library's message in the command's words: its field names are the
// command's options ("pages: ..." is "--pages: ..."), the document and the
// output are named in the message itself.
std::string commandMessage(const std::string& message, bool across) {
    // --pages and --across both travel in the request's pages field, so a complaint about that
    // field is given back under whichever option the user typed.
    const std::pair<const char*, const char*> fields[] = {
        {"pages: ", across ? "--across: " : "--pages: "}, {"x: ", "--x: "}, {"y: ", "--y: "},
        {"dpi: ", "--dpi: "}, {"quality: ", "--quality: "}, {"input: ", ""}, {"output: ", ""}};
    std::string text = message;
    for (const auto& [field, option] : fields) {
        // Searching backwards from position 0 can match only at the very start, so a field name
        // further inside the message is left alone. One prefix is exchanged at most: the break
        // keeps the text left after dropping "input: " from being matched against a later field.
        if (text.rfind(field, 0) == 0) {
            text = option + text.substr(std::strlen(field));
            break;
        }
    }
    const std::string over = "stamp it over annotations";
    if (const std::size_t at = text.find(over); at != std::string::npos) text.replace(at, over.size(), "give --over-annotations");
    return text;
}

// The work runs from cheap to costly: checks on the options alone, then the document's kind and
// what it allows, then the seal or signature, then the signer, and last the one library call that
// writes. A mistake in the options is thus reported before the document is opened. The request
// holds plain pointers to locals of this function, so each of them must live until that call
// returns.
void stamp(const StampOptions& options) {
    const bool signature = !options.signFile.empty();
    if (signature && (!options.seal.preset.empty() || !options.seal.templateName.empty() || !options.seal.config.empty())) {
        throw UsageError("--sign: a stamp is a seal or a signature; give --sign or the seal's --preset, --template "
                         "or --config, not both");
    }
    kelvarion_stamp request;
    // The fields below are set only for options that were given; the values put here stand for the
    // rest, so this has to come before the first assignment.
    kelvarion_stamp_init(&request);
    request.corner = cornerOption(options.corner);
    const bool across = !options.across.empty();
    if (across && !options.pages.empty()) throw UsageError("--across names the pages itself; leave out --pages");
    if (across && !options.x.empty()) {
        throw UsageError("--x: a cross-page seal lies at each page's right edge; give only --y");
    }
    if (options.output == "-") throw UsageError("-o: a stamped document is written to a file, not to standard output");
    // --x is required without --across and forbidden with it, so the rule is checked here and not
    // by marking the option required in addStampCommand.
    if (!across && options.x.empty()) throw UsageError("--x: the distance of the seal's centre from the corner is needed");
    if (options.y.empty()) throw UsageError("--y: the distance of the seal's centre from the corner is needed");
    // Negative distances are let through as far as -kMaxLength. With --across, x keeps the value
    // from the init.
    if (!across) request.x = numberOption(options.x, "--x", -kMaxLength, kMaxLength);
    request.y = numberOption(options.y, "--y", -kMaxLength, kMaxLength);
    if (!options.rotate.empty()) request.rotation = numberOption(options.rotate, "--rotate", -360, 360);
    if (!options.opacity.empty()) request.opacity = numberOption(options.opacity, "--opacity", 0, 1);
    // --dpi (a seal field) is the image's resolution here: the seal is
    // drawn at the image's own.
    std::string dpiText;
    // count() is how often the option stood on the command line, so a resolution counts only when
    // the user typed it. Otherwise dpiText stays empty, request.dpi is not touched, and the PDF
    // branch below has nothing to refuse.
    for (const auto& [key, option] : options.seal.given) {
        if (key == "dpi" && option->count() != 0) dpiText = options.seal.fields.at("dpi");
    }
    if (!dpiText.empty()) request.dpi = numberOption(dpiText, "--dpi", 1, kMaxDpi);
    if (!options.quality.empty()) {
        const double quality = numberOption(options.quality, "--quality", 1, 100);
        // "85.0" passes and "85.5" does not, as its floor is 85. The range of 1 to 100 was checked
        // just before, so the conversion to int32_t cannot overflow or lose anything.
        if (quality != std::floor(quality)) throw UsageError("--quality: " + inQuotes(options.quality) + " is not a whole number");
        request.quality = static_cast<int32_t>(quality);
    }

    const kelvarion_document_kind kind = kindOf(options.input);
    if (kind == KELVARION_DOCUMENT_KIND_UNKNOWN) {
        throw UsageError(inQuotes(options.input) + " is not a PDF, PNG, JPEG, TIFF or BMP file");
    }
    // One text serves all cases: the --across list, the --pages list, or page 1 when neither is
    // given. request.pages points into this string, so it has to stay in the function's outer
    // scope.
    const std::string pages = across ? options.across : (options.pages.empty() ? "1" : options.pages);
    if (kind == KELVARION_DOCUMENT_KIND_PDF) {
        // Options that mean nothing for a PDF are refused, not silently ignored.
        if (!dpiText.empty()) throw UsageError("--dpi: a PDF has no resolution; the seal goes in at its size in mm");
        if (!options.quality.empty()) throw UsageError("--quality: a PDF is not encoded anew; only a JPEG has a quality");
        checkOutputKind(options.output, "PDF", {".pdf"});
        request.pages = pages.c_str();
        request.across = across ? 1 : 0;
    } else {
        if (across) throw UsageError("--across: a cross-page seal runs across the pages of a PDF, not an image");
        // A TIFF has pages of its own; the other images one.
        if (kind == KELVARION_DOCUMENT_KIND_TIFF) {
            request.pages = pages.c_str();
            checkOutputKind(options.output, "TIFF", {".tif", ".tiff"});
        } else if (!options.pages.empty()) {
            // Even --pages 1 is refused for these images, and request.pages keeps its initial
            // value.
            throw UsageError("--pages: an image has one page; leave out --pages");
        } else if (kind == KELVARION_DOCUMENT_KIND_PNG) {
            checkOutputKind(options.output, "PNG", {".png"});
        } else if (kind == KELVARION_DOCUMENT_KIND_BMP) {
            checkOutputKind(options.output, "BMP", {".bmp", ".dib"});
        } else {
            // JPEG is what remains once unknown, PDF, TIFF, PNG and BMP have been dealt with. A
            // new document kind needs a branch of its own above, or its output would be held to
            // the JPEG extensions.
            checkOutputKind(options.output, "JPEG", {".jpg", ".jpeg", ".jpe"});
        }
    }

    // The stamp: a seal from the seal options, or a signature.
    kelvarion_context* const context = interfaceContext();
    // All five are declared outside the branches because the request keeps the address of a
    // description, and the signature's description in turn points into segments. Moved into the if
    // or the else, they would be gone before kelvarion_stamp_file reads them.
    SealDescription seal;
    kelvarion_seal sealDescription{};
    SignatureDrawing strokes;
    std::vector<kelvarion_signature_segment> segments;
    kelvarion_signature signatureDescription{};
    if (signature) {
        strokes = readSignature(options.signFile, options.signature);
        // Every segment has to be in the vector before data() is taken below: a later push_back
        // could move the storage and leave the description with a stale pointer.
        for (const auto& s : strokes.segments) segments.push_back({s[0], s[1], s[2], s[3], s[4]});
        signatureDescription.size = sizeof signatureDescription;
        signatureDescription.width = static_cast<uint32_t>(strokes.width);
        signatureDescription.height = static_cast<uint32_t>(strokes.height);
        // The strokes keep their colour with red in the low byte, while the library's description
        // takes red in the high one.
        signatureDescription.colour = rgbOf(strokes.colour);
        signatureDescription.dpi = strokes.dpi;
        signatureDescription.segments = segments.data();
        signatureDescription.segment_count = segments.size();
        request.signature = &signatureDescription;
    } else {
        // The layout is checked before the emblem is registered with the context. The emblem is
        // set after librarySeal because that assignment replaces the whole description.
        seal = resolveSeal(options.seal);
        checkSealLayout(seal, options.seal);
        sealDescription = librarySeal(seal);
        sealDescription.emblem = registerEmblem(context, seal);
        request.seal = &sealDescription;
    }

    // Signing the PDF too (signing_options.cpp).
    const SignerRequest signer(options.signing);
    if (signer.get() != nullptr && kind != KELVARION_DOCUMENT_KIND_PDF) {
        throw UsageError("--certificate: only a PDF can be signed; an image can only be stamped");
    }
    request.signer = signer.get();
    // The signer's own flags are joined with those of two independent options; each one adds its
    // bit or nothing.
    request.flags = signer.stampFlags() | (outputIntoLinks() ? KELVARION_STAMP_WRITE_INTO_LINKS : 0u) |
                    (options.overAnnotations ? KELVARION_STAMP_OVER_ANNOTATIONS : 0u);
    uint32_t noticed = 0;
    const kelvarion_status status = kelvarion_stamp_file(context, &request, options.input.c_str(),
                                                         options.output.c_str(), nullptr, nullptr, &noticed);
    // The message is read from the same context the call used. A bad argument, a bad document, a
    // size limit or a missing font is reported as a usage error, since other input or options
    // would cure it; any other status is a failed operation.
    if (status != KELVARION_OK) {
        const std::string message = commandMessage(kelvarion_context_message(context), across);
        if (status == KELVARION_ERROR_BAD_ARGUMENT || status == KELVARION_ERROR_BAD_DOCUMENT ||
            status == KELVARION_ERROR_SIZE_LIMIT || status == KELVARION_ERROR_FONT_NOT_FOUND) {
            throw UsageError(message);
        }
        throw OperationError(message);
    }
    // What the library noticed, a line each; the output's own comes last.
    std::string notices = kelvarion_context_notice(context);
    // The hint is added to the end of the whole text, so it lands on the last line, which is the
    // one about the output.
    if ((noticed & KELVARION_NOTICE_OTHER_NAMES_KEPT) != 0) {
        notices += " (--keep-links writes the new content into the file, under every name)";
    }
    // Without a further newline, find gives npos and min brings it down to the text's end. For
    // "a\nb" the turns cover 0 to 1 and 2 to 3, then start is 4 and the loop stops. Empty notices
    // give no turn at all.
    for (std::size_t start = 0; start < notices.size();) {
        const std::size_t end = std::min(notices.find('\n', start), notices.size());
        warn(commandMessage(notices.substr(start, end - start), across));
        start = end + 1;
    }
}

}  // namespace

// Parsing does not stamp anything: it fills the options and leaves a closure in action for the
// caller to run afterwards. The action is captured by reference, so it must outlive the parse.
void addStampCommand(CLI::App& app, Action& action, Detail detail) {
    // CLI11 keeps references to the fields of this object, and the callback's copy of the pointer
    // keeps it alive after this function returns.
    auto options = std::make_shared<StampOptions>();
    CLI::App* command = app.add_subcommand("stamp", "put a seal or a signature on a PDF, PNG, JPEG, TIFF or BMP document");
    // A summary needs just the name and the description. Leaving before any option is bound also
    // means that nothing refers to the options freed here.
    if (detail == Detail::Summary) return;
    command->footer(
        "The seal goes on at its true size, its centre --x and --y mm from the --corner of the page as\n"
        "it is seen (whatever the PDF's boxes, rotation and user unit), turned --rotate degrees\n"
        "counter-clockwise, as ink: blended as multiply, so the text under it shows through. In a PDF it\n"
        "is vector content added as an incremental update, the rest of the file kept byte for byte;\n"
        "an image is stamped at its own resolution (pHYs, JFIF or EXIF density, or --dpi when it records\n"
        "none), on the picture as it is seen (its EXIF orientation), in its own pixel format where the\n"
        "seal's colour fits (else the smallest that holds it, said on standard error), its metadata kept.\n"
        "--across N-M splits the seal's ink as it is seen turned into equal vertical slices (at most\n"
        "20), one at the right edge of each page,\n"
        "at the same height: laid side by side, the pages show the whole seal (a cross-page seal).\n"
        "A PDF is read back and rendered where the seal lies: a seal that would not show (under a form\n"
        "field, over black, mostly off the page) is refused, naming the page.\n"
        "Example: kelvarion stamp contract.pdf --preset company --sample --pages 2 --x 45 --y 50 -o signed.pdf");
    // The seal's options bring --dpi with them, which stamp() reads as the image's resolution; a
    // second --dpi added below would clash with it.
    addSealOptions(*command, options->seal);
    command->add_option("input", options->input, "the PDF, PNG, JPEG, TIFF or BMP file to stamp")->required()->type_name("FILE");
    command->add_option("-o,--output", options->output, "the stamped file, of the input's format (may be the input)")
        ->required()
        ->type_name("FILE");
    command->add_option("--sign", options->signFile, "stamp the signature of this JSON file of strokes instead of a seal "
                                                     "(see `kelvarion sign --help`)")
        ->type_name("FILE");
    command->add_option("--pages", options->pages,
                        "PDF or TIFF pages to stamp: 1,3-5, last, -2 (the one before the last), 2-last, odd, even or all "
                        "(default 1)")
        ->type_name("LIST");
    command->add_option("--across", options->across,
                        "a cross-page seal over these pages (N-M, 2-last, odd, even, all; 2 to 20 of them)")
        ->type_name("LIST");
    command->add_option("--corner", options->corner,
                        "the corner the position is measured from: top-left, top-right, bottom-left, bottom-right "
                        "(default)")
        ->type_name("CORNER");
    command->add_option("--x", options->x, "the seal's centre from the corner's side edge, mm")->type_name("MM");
    command->add_option("--y", options->y, "the seal's centre from the corner's top or bottom edge, mm")->type_name("MM");
    command->add_option("--rotate", options->rotate, "degrees, counter-clockwise (default 0)")->type_name("DEGREES");
    command->add_option("--opacity", options->opacity, "0 to 1 (default 1)")->type_name("NUMBER");
    command->add_flag("--over-annotations", options->overAnnotations,
                      "a PDF seal that would lie under a form field or another annotation goes above it, as a stamp "
                      "annotation of its own (else that is refused)");
    command->add_option("--quality", options->quality,
                        "a JPEG encoded anew at this quality, 1 to 100 (default: the input's own tables and sampling)")
        ->type_name("1-100");
    addSigningOptions(*command, options->signing);
    addKeepLinksOption(*command);
    // The inner closure takes its own copy of the pointer, so the options last until the action
    // has run.
    command->callback([options, &action] { action = [options] { stamp(*options); }; });
}

}  // namespace kelvarion::cli
