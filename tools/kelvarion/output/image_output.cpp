/*
 * Picks an output format from the option or the file extension, then encodes a drawn image and
 * passes the bytes to writeOutput. Both writers flush standard output afterwards, because a full
 * disk or a closed pipe may show only when the buffer is emptied. Vector documents arrive as
 * finished bytes and go through writeDocument.
 */
#include "output/image_output.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/errors.h"
#include "cli/interface_context.h"
#include "output/output_file.h"

namespace kelvarion::cli {

ImageFormat chooseImageFormat(const std::string& output, const std::string& formatOption) {
    std::string name = formatOption;
    const bool fromOption = !name.empty();
    if (!fromOption && output != "-") {
        name = std::filesystem::path(output).extension().string();
        // Drops the dot: "seal.PNG" gives ".PNG", then "PNG", and "png" once lowered. A name
        // ending in a bare dot leaves nothing and so means PNG.
        if (!name.empty()) name.erase(0, 1);
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.empty() || name == "png") return ImageFormat::Png;
    if (name == "bmp") return ImageFormat::Bmp;
    // "txt" counts only as an extension; given to --format it falls through to the UsageError.
    if (name == "base64" || name == "b64" || (!fromOption && name == "txt")) return ImageFormat::Base64;
    if (name == "svg") return ImageFormat::Svg;
    if (name == "pdf") return ImageFormat::Pdf;
    if (fromOption) {
        throw UsageError("--format: unknown format " + inQuotes(formatOption) + " (use png, bmp, base64, svg or pdf)");
    }
    throw UsageError("-o: cannot tell the format of " + inQuotes(output) +
                     " from its extension (use .png, .bmp, .b64, .svg or .pdf, or give --format)");
}

void writeDocument(const std::string& bytes, const std::string& output) {
    writeOutput(output, bytes);
    if (output == "-") finishStandardOutput();
}

void writeImage(const kelvarion_image& image, const std::string& output, ImageFormat format) {
    switch (format) {
        case ImageFormat::Png: writeOutput(output, imageFile(image, KELVARION_FILE_PNG)); break;
        case ImageFormat::Bmp: writeOutput(output, imageFile(image, KELVARION_FILE_BMP)); break;
        // A text file ends its line.
        case ImageFormat::Base64: writeOutput(output, imageFile(image, KELVARION_FILE_BMP_BASE64) + "\n"); break;
        // Thrown before writeOutput is called, so an existing file stays as it was.
        case ImageFormat::Svg:
        case ImageFormat::Pdf: throw OperationError("an ink image has no vector form");
    }
    if (output == "-") finishStandardOutput();
}

}  // namespace kelvarion::cli
