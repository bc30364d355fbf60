// `kelvarion sign`: a signature from a JSON list of strokes, drawn by the
// library in one pass (kelvarion_render_signature).
//
// The file is either a list of strokes or an object:
//     {"width": 400, "height": 150, "colour": "black", "dpi": 300, "penWidth": 3,
//      "strokes": [[[20, 100], [60.5, 40.25], [100, 110]], {"width": 5, "points": [[130, 60]]},
//                  [[10, 10, 0.4], [20, 12, 0.9]], [{"x": 5, "y": 5, "width": 2}, {"x": 9, "y": 5, "width": 6}]]}
// A stroke is a list of points in image pixels (top left is 0, 0), or an
// object with its own pen width; a single point is a dot. A point is
// [x, y], [x, y, pressure] or {"x", "y", and "pressure" or "width"}:
// coordinates may have decimals, as signature pads write them, and are
// rounded to the nearest pixel; a pressure (0 to 1) scales the pen width,
// and a segment is drawn with the mean width of its two ends, rounded.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "cli/errors.h"
#include "descriptions/colour.h"
#include "cli/command_line.h"
#include "commands/commands.h"
#include "output/image_output.h"
#include "kelvarion_seal.h"
#include "cli/interface_context.h"
#include "descriptions/seal_description.h"
#include "descriptions/signature.h"

namespace kelvarion::cli {

namespace {

// Coordinates are doubled to canvas pixels in 32 bits; this keeps them far
// from wrapping.
constexpr int64_t kMaxCoordinate = 1'000'000;
constexpr int64_t kMaxPenWidth = 1000;

struct SignOptions {
    std::string strokesFile;
    std::string output;
    std::string format;
    // The overrides stay as texts until readSignature parses them; an empty text means the option
    // was not given, which leaves the file's value in place.
    SignatureOverrides overrides;
};

// At most one of the two optionals is set, as parsePoint refuses both; with neither, the point is
// drawn at the full pen width of its stroke.
struct Point {
    int32_t x = 0;
    int32_t y = 0;
    std::optional<double> width;     // a width of its own, pixels
    std::optional<double> pressure;  // or a pressure, 0 to 1
};

struct Stroke {
    std::optional<double> width;  // none: the signature's pen width
    std::vector<Point> points;
};

// The values here stand for keys the file leaves out. Width and height start at 0, which the
// parser does not accept, so readSignature can tell from a 0 that no size was given.
struct Signature {
    int64_t width = 0;
    int64_t height = 0;
    uint32_t colour = 0x000000;  // black
    uint32_t dpi = 300;
    double penWidth = 3;
    std::vector<Stroke> strokes;
};

// Works on the value as a double, so 400, 400.0 and 4e2 pass and 400.5 is refused. The range is
// tested before the cast, because converting a double that the integer type cannot hold is
// undefined behaviour.
int64_t wholeNumber(const nlohmann::json& value, const std::string& label, int64_t low, int64_t high) {
    if (!value.is_number() || value.is_boolean()) throw UsageError(label + ": expected a number, got " + value.dump());
    const double number = value.get<double>();
    if (number != std::trunc(number)) throw UsageError(label + ": " + value.dump() + " is not a whole number");
    if (number < static_cast<double>(low) || number > static_cast<double>(high)) {
        throw UsageError(label + ": " + value.dump() + " is out of range (" + std::to_string(low) + " to " +
                         std::to_string(high) + ")");
    }
    return static_cast<int64_t>(number);
}

double decimalNumber(const nlohmann::json& value, const std::string& label, double low, double high) {
    if (!value.is_number() || value.is_boolean()) throw UsageError(label + ": expected a number, got " + value.dump());
    const double number = value.get<double>();
    // Written as a negated acceptance so that a NaN, which fails both comparisons, is refused as
    // well. Both bounds are allowed.
    if (!(number >= low && number <= high)) {
        throw UsageError(label + ": " + value.dump() + " is out of range (" + formatNumber(low) + " to " +
                         formatNumber(high) + ")");
    }
    return number;
}

// A coordinate rounded to the nearest pixel (halves away from zero).
int32_t coordinate(const nlohmann::json& value, const std::string& label) {
    // The limit is applied before the rounding, so the result fits 32 bits: 60.5 becomes 61, -2.5
    // becomes -3, and 1000000.4 is refused rather than rounded down.
    const double number = decimalNumber(value, label, -static_cast<double>(kMaxCoordinate),
                                        static_cast<double>(kMaxCoordinate));
    return static_cast<int32_t>(std::lround(number));
}

// Turns one JSON point into a Point; `at` is the path to it, such as "strokes.json:
// strokes[0][2]", and grows with the member being read so that an error names the exact value.
Point parsePoint(const nlohmann::json& point, const std::string& at) {
    Point p;
    if (point.is_array() && (point.size() == 2 || point.size() == 3)) {
        p.x = coordinate(point[0], at + "[0]");
        p.y = coordinate(point[1], at + "[1]");
        if (point.size() == 3) p.pressure = decimalNumber(point[2], at + "[2] (pressure)", 0, 1);
        return p;
    }
    if (!point.is_object()) {
        throw UsageError(at + ": expected a point [x, y], [x, y, pressure] or {\"x\": ..., \"y\": ...}, got " +
                         point.dump());
    }
    // Zero is a valid coordinate, so these flags and not the values tell a missing x or y.
    bool hasX = false, hasY = false;
    for (const auto& [key, item] : point.items()) {
        if (key == "x") {
            p.x = coordinate(item, at + ".x");
            hasX = true;
        } else if (key == "y") {
            p.y = coordinate(item, at + ".y");
            hasY = true;
        } else if (key == "pressure") {
            p.pressure = decimalNumber(item, at + ".pressure", 0, 1);
        } else if (key == "width") {
            p.width = decimalNumber(item, at + ".width", 0, kMaxPenWidth);
        } else {
            throw UsageError(at + ": unknown key " + inQuotes(key) + " (a point has x, y, and pressure or width)");
        }
    }
    if (!hasX || !hasY) throw UsageError(at + ": a point needs \"x\" and \"y\"");
    // Tested after the loop, since the two keys may come in either order.
    if (p.pressure && p.width) throw UsageError(at + ": give a point \"pressure\" or \"width\", not both");
    return p;
}

// Accepts both forms by moving one pointer: it stays on the value itself for a bare list, and for
// an object goes to its "points" member. An empty list is accepted and gives a stroke that draws
// nothing.
Stroke parseStroke(const nlohmann::json& value, const std::string& label) {
    Stroke stroke;
    const nlohmann::json* points = &value;
    if (value.is_object()) {
        points = nullptr;
        for (const auto& [key, item] : value.items()) {
            if (key == "width") {
                stroke.width = decimalNumber(item, label + ".width", 0, kMaxPenWidth);
            } else if (key == "points") {
                points = &item;
            } else {
                throw UsageError(label + ": unknown key " + inQuotes(key));
            }
        }
        if (points == nullptr) throw UsageError(label + ": a stroke needs \"points\"");
    }
    if (!points->is_array()) throw UsageError(label + ": expected a list of [x, y] points");
    for (std::size_t i = 0; i < points->size(); ++i) {
        stroke.points.push_back(parsePoint((*points)[i], label + "[" + std::to_string(i) + "]"));
    }
    return stroke;
}

uint32_t colourValue(const nlohmann::json& value, const std::string& label) {
    if (!value.is_string()) throw UsageError(label + ": expected a text, got " + value.dump());
    const auto colour = parseColour(value.get<std::string>());
    if (!colour) {
        throw UsageError(label + ": unknown colour " + value.dump() + " (use #RRGGBB or one of " + colourNames() + ")");
    }
    return *colour;
}

// Reads the document in either form, as parseStroke does, into values of its own; the strokes
// pointer looks into document only while this runs. Unknown keys are refused, so a misspelt one is
// reported instead of leaving its default in force.
Signature parseSignature(const nlohmann::json& document, const std::string& source) {
    Signature signature;
    const nlohmann::json* strokes = &document;
    if (document.is_object()) {
        strokes = nullptr;
        for (const auto& [key, value] : document.items()) {
            const std::string label = source + ": " + key;
            if (key == "width") {
                signature.width = wholeNumber(value, label, 1, kMaxCoordinate);
            } else if (key == "height") {
                signature.height = wholeNumber(value, label, 1, kMaxCoordinate);
            } else if (key == "colour") {
                signature.colour = colourValue(value, label);
            } else if (key == "dpi") {
                signature.dpi = static_cast<uint32_t>(wholeNumber(value, label, 1, kMaxDpi));
            } else if (key == "penWidth") {
                signature.penWidth = decimalNumber(value, label, 0, kMaxPenWidth);
            } else if (key == "strokes") {
                strokes = &value;
            } else {
                throw UsageError(source + ": unknown key " + inQuotes(key));
            }
        }
        if (strokes == nullptr) throw UsageError(source + ": no \"strokes\"");
    }
    if (!strokes->is_array()) throw UsageError(source + ": expected a list of strokes");
    for (std::size_t i = 0; i < strokes->size(); ++i) {
        signature.strokes.push_back(
            parseStroke((*strokes)[i], source + ": strokes[" + std::to_string(i) + "]"));
    }
    return signature;
}

// Parses an option's text as JSON so that the same checks serve the options and the file. Text
// that is valid JSON but no number, such as true or "400" in quotes, gets through here and is
// refused by wholeNumber or decimalNumber.
nlohmann::json optionValue(const std::string& text, const std::string& label) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {  // not JSON, or a number past a double's range
        throw UsageError(label + ": " + inQuotes(text) + " is not a number");
    }
}

}  // namespace

// Reads the strokes, lays the overrides over them, checks the size and flattens the strokes into
// segments. The file is checked in full first, so a bad value in it fails even when an option
// would replace it: a file width of 0 is refused despite --width 400.
SignatureDrawing readSignature(const std::string& strokesFile, const SignatureOverrides& overrides) {
    const std::string source = strokesFile == "-" ? "standard input" : strokesFile;
    Signature signature = parseSignature(parseJson(readFile(strokesFile, "strokes"), source), source);
    // Options override the file.
    if (!overrides.width.empty()) signature.width = wholeNumber(optionValue(overrides.width, "--width"), "--width", 1, kMaxCoordinate);
    if (!overrides.height.empty()) signature.height = wholeNumber(optionValue(overrides.height, "--height"), "--height", 1, kMaxCoordinate);
    if (!overrides.dpi.empty()) signature.dpi = static_cast<uint32_t>(wholeNumber(optionValue(overrides.dpi, "--dpi"), "--dpi", 1, kMaxDpi));
    if (!overrides.colour.empty()) signature.colour = colourValue(overrides.colour, "--colour");
    if (!overrides.penWidth.empty()) {
        signature.penWidth = decimalNumber(optionValue(overrides.penWidth, "--penWidth"), "--penWidth", 0, kMaxPenWidth);
    }
    if (signature.width == 0 || signature.height == 0) {
        throw UsageError(source + ": the signature needs a width and a height (in the file, or --width and --height)");
    }
    // Rounds the width up to a multiple of four to count the bytes of a row: 400 stays 400, 401
    // becomes 404. With both sides at most 1000000 the product stays far within 64 bits.
    const uint64_t stride = (static_cast<uint64_t>(signature.width) + 3) & ~uint64_t{3};
    if (stride * static_cast<uint64_t>(signature.height) > kMaxImageBytes) {
        throw UsageError("width and height: " + std::to_string(signature.width) + " x " +
                         std::to_string(signature.height) + " pixels needs an image of more than 1 GiB");
    }
    SignatureDrawing drawing;
    drawing.width = static_cast<int32_t>(signature.width);
    drawing.height = static_cast<int32_t>(signature.height);
    drawing.colour = signature.colour;
    drawing.dpi = signature.dpi;
    for (const Stroke& stroke : signature.strokes) {
        // A point's own width wins; otherwise the pen is the stroke's width or, without one, the
        // signature's, scaled by the pressure if there is one. With a pen of 3, a pressure of 0.4
        // gives 1.2 and no pressure gives 3.
        const double pen = stroke.width.value_or(signature.penWidth);
        const auto widthAt = [pen](const Point& p) {
            if (p.width) return *p.width;
            return p.pressure ? pen * *p.pressure : pen;
        };
        const auto& points = stroke.points;
        if (points.size() == 1) {
            // A dot: a segment of no length, which a wide pen draws round.
            const auto width = static_cast<int32_t>(std::lround(widthAt(points[0])));
            drawing.segments.push_back({points[0].x, points[0].y, points[0].x, points[0].y, width});
        }
        // Starts at the second point, so n points give n - 1 segments, and an empty stroke or a
        // dot adds none here.
        for (std::size_t i = 1; i < points.size(); ++i) {
            // The mean is taken before rounding: pressures 0.4 and 0.9 on a pen of 3 give 1.2 and
            // 2.7, so 1.95 and a width of 2. A light pressure can round down to 0, and that width
            // is passed on as it is.
            const auto width = static_cast<int32_t>(std::lround((widthAt(points[i - 1]) + widthAt(points[i])) / 2));
            drawing.segments.push_back({points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, width});
        }
    }
    return drawing;
}

namespace {

// The drawing as the library's signature; its segments point into `drawing`.
kelvarion_signature librarySignature(const SignatureDrawing& drawing, std::vector<kelvarion_signature_segment>& kept) {
    // The returned struct holds a bare pointer to these elements, so the caller must keep the
    // vector alive and unchanged until the library call is over. The pointer is taken only after
    // the last push_back, since each one could still move them.
    kept.clear();
    for (const auto& s : drawing.segments) kept.push_back({s[0], s[1], s[2], s[3], s[4]});
    // Swaps the first and third colour bytes and leaves the middle one: 0xFF8000 becomes 0x0080FF.
    const uint32_t rgb = ((drawing.colour >> 16) & 0xFF) | (drawing.colour & 0xFF00) | ((drawing.colour & 0xFF) << 16);
    return {sizeof(kelvarion_signature), static_cast<uint32_t>(drawing.width), static_cast<uint32_t>(drawing.height),
            rgb, drawing.dpi, kept.data(), kept.size()};
}

}  // namespace

Image drawSignature(const SignatureDrawing& drawing) {
    // Drawn in one pass: every segment, then one reduction of the image.
    std::vector<kelvarion_signature_segment> segments;
    const kelvarion_signature signature = librarySignature(drawing, segments);
    kelvarion_image* image = nullptr;
    if (kelvarion_render_signature(interfaceContext(), &signature, KELVARION_FORMAT_INK, &image) != KELVARION_OK) {
        throw OperationError("the library could not draw the signature: " + interfaceMessage());
    }
    return Image(image);
}

// The vector counterpart of drawSignature: the same segments go to the document renderer, with pdf
// choosing between PDF and SVG.
std::string signatureDocument(const SignatureDrawing& drawing, bool pdf) {
    std::vector<kelvarion_signature_segment> segments;
    const kelvarion_signature signature = librarySignature(drawing, segments);
    uint8_t* data = nullptr;
    size_t size = 0;
    if (kelvarion_render_signature_document(interfaceContext(), &signature,
                                            pdf ? KELVARION_DOCUMENT_PDF : KELVARION_DOCUMENT_SVG, &data,
                                            &size) != KELVARION_OK) {
        throw OperationError("the library could not draw the signature as vectors: " + interfaceMessage());
    }
    // The bytes are copied by length, not up to a zero, as a PDF may hold zero bytes; then the
    // library's buffer is given back to it.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    kelvarion_bytes_free(data);
    return bytes;
}

namespace {

// The format is settled before the strokes are read, and the drawing is complete before the write
// begins, so a bad strokes file leaves the output untouched.
void sign(const SignOptions& options) {
    const ImageFormat format = chooseImageFormat(options.output, options.format);
    const SignatureDrawing drawing = readSignature(options.strokesFile, options.overrides);
    if (isVectorFormat(format)) {
        writeDocument(signatureDocument(drawing, format == ImageFormat::Pdf), options.output);
        return;
    }
    writeImage(*drawSignature(drawing), options.output, format);
}

}  // namespace

// Declares the options and defers the work: parsing writes into the shared SignOptions, the
// callback only stores the action, and the action draws. The captured pointer keeps the options
// alive after this function returns, while action is captured by reference and must outlive the
// parsing.
void addSignCommand(CLI::App& app, Action& action, Detail detail) {
    auto options = std::make_shared<SignOptions>();
    CLI::App* command = app.add_subcommand("sign", "draw a signature from a JSON list of strokes");
    if (detail == Detail::Summary) return;
    command->footer(
        "The file is a list of strokes, or an object with \"width\", \"height\" (pixels), \"colour\",\n"
        "\"dpi\", \"penWidth\" and \"strokes\". A stroke is a list of points, or\n"
        "{\"width\": W, \"points\": [...]}; one point alone is a dot. A point is [x, y],\n"
        "[x, y, pressure] or {\"x\": X, \"y\": Y, \"pressure\": P or \"width\": W}: decimal\n"
        "coordinates are rounded to the nearest pixel, a pressure (0 to 1) scales the pen width,\n"
        "and each segment takes the mean width of its ends.\n"
        "Example: kelvarion sign strokes.json --width 400 --height 150 -o signature.png");
    command->add_option("strokes", options->strokesFile, "the JSON file of strokes, \"-\" for standard input")
        ->required()
        ->type_name("FILE");
    command->add_option("-o,--output", options->output, "the image file, \"-\" for standard output")
        ->required()
        ->type_name("FILE");
    command->add_option("-f,--format", options->format, "png, bmp, base64, svg or pdf; default: from the output's extension")->type_name("FORMAT");
    addKeepLinksOption(*command);
    // Taken as texts, so that readSignature can tell an option not given from one that is, and can
    // apply the file's own checks to it.
    command->add_option("--width", options->overrides.width, "image width, pixels")->type_name("NUMBER");
    command->add_option("--height", options->overrides.height, "image height, pixels")->type_name("NUMBER");
    command->add_option("--colour", options->overrides.colour, "#RRGGBB or a name (default black)")->type_name("COLOUR");
    command->add_option("--dpi", options->overrides.dpi, "resolution recorded in the image (default 300)")->type_name("NUMBER");
    command->add_option("--penWidth", options->overrides.penWidth, "stroke width, pixels (default 3; the width at full pressure)")->type_name("NUMBER");
    command->callback([options, &action] { action = [options] { sign(*options); }; });
}

}  // namespace kelvarion::cli
