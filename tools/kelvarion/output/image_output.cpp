#include "output/image_output.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/errors.h"
#include "cli/interface_context.h"
#include "kelvarion.h"
#include "output/output_file.h"

namespace kelvarion::cli {

namespace {

// The library's file of an ink image, PNG (the seal colour, its ink as
// alpha) or BMP (as SaveImageToBMP writes it). The library's images run
// top row first.
std::string inkImageFile(const InkImage& image, kelvarion_file_format format) {
    std::vector<uint8_t> rows(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* ink = image.pixels + static_cast<std::size_t>(image.height - 1 - y) * image.stride();
        std::memcpy(&rows[static_cast<std::size_t>(y) * image.width], ink, static_cast<std::size_t>(image.width));
    }
    kelvarion_image description{};
    description.width = static_cast<uint32_t>(image.width);
    description.height = static_cast<uint32_t>(image.height);
    description.stride = static_cast<std::size_t>(image.width);
    description.format = KELVARION_FORMAT_INK;
    const uint32_t c = image.colour;  // COLORREF
    description.colour = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    description.dpi = image.dpi;
    description.pixels = rows.data();
    return imageFile(description, format);
}

uint64_t bmpFileSize(const InkImage& image) {
    return 1078 + static_cast<uint64_t>(image.stride()) * static_cast<uint64_t>(image.height);
}

std::string base64Text(const InkImage& image) {
    // The library's length arithmetic holds for files below 512 MiB.
    if (bmpFileSize(image) >= (uint64_t{1} << 29)) {
        throw UsageError("the image is too large for Base64 output (its BMP file would reach 512 MiB)");
    }
    std::string text(GetImageBase64Size(image.width, image.height) + 1, '\0');
    GetImageBase64(text.data(), image.pixels, image.width, image.height, image.dpi, image.colour);
    text.back() = '\n';  // in place of the terminating zero: a text file ends its line
    return text;
}

}  // namespace

ImageFormat chooseImageFormat(const std::string& output, const std::string& formatOption) {
    std::string name = formatOption;
    const bool fromOption = !name.empty();
    if (!fromOption && output != "-") {
        name = std::filesystem::path(output).extension().string();
        if (!name.empty()) name.erase(0, 1);
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.empty() || name == "png") return ImageFormat::Png;
    if (name == "bmp") return ImageFormat::Bmp;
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

void writeInkImage(const InkImage& image, const std::string& output, ImageFormat format) {
    switch (format) {
        case ImageFormat::Png: writeOutput(output, inkImageFile(image, KELVARION_FILE_PNG)); break;
        case ImageFormat::Bmp: writeOutput(output, inkImageFile(image, KELVARION_FILE_BMP)); break;
        case ImageFormat::Base64: writeOutput(output, base64Text(image)); break;
        case ImageFormat::Svg:
        case ImageFormat::Pdf: throw OperationError("an ink image has no vector form");
    }
    if (output == "-") finishStandardOutput();
}

}  // namespace kelvarion::cli
