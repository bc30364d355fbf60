/*
 * Turns an ink image into PNG, BMP or Base64, and passes a finished SVG or PDF document through as
 * it is. The format comes from the option or else the output's extension, and one of two writers
 * sends the bytes to standard output for "-" or to an OutputFile. For a file, commit is the last
 * step, so an error thrown on the way skips it. The library writes BMP files by name, which is why
 * that format works on a path where the others use a stream.
 */
#include "image_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli_error.h"
#include "kelvarion.h"
#include "output_file.h"
#include "png_writer.h"

namespace kelvarion::cli {

namespace {

void writePngImage(const InkImage& image, std::FILE* file) {
    // The colour is a COLORREF with red in the lowest byte: 0x0000FF gives red 255, green 0 and
    // blue 0.
    const uint8_t red = image.colour & 0xFF;
    const uint8_t green = (image.colour >> 8) & 0xFF;
    const uint8_t blue = (image.colour >> 16) & 0xFF;
    // Every pixel has the seal's colour, written into the row once; each
    // row then sets only its alpha, the ink.
    writePng(file, image.width, image.height, image.dpi, [&](int32_t y, uint8_t* rgba) {
        if (y == 0) {
            for (int32_t x = 0; x < image.width; ++x) {
                rgba[4 * x] = red;
                rgba[4 * x + 1] = green;
                rgba[4 * x + 2] = blue;
            }
        }
        // PNG rows run from the top while the image keeps its bottom row first, so with a height
        // of 100, row 0 reads stored row 99. The cast makes the offset a size_t product, which a
        // large image needs.
        const uint8_t* ink = image.pixels + static_cast<std::size_t>(image.height - 1 - y) * image.stride();
        for (int32_t x = 0; x < image.width; ++x) rgba[4 * x + 3] = ink[x];
    });
}

uint64_t bmpFileSize(const InkImage& image) {
    // The pixels follow 1078 bytes, so a stride of 100 and 50 rows make 6078. saveBmp compares
    // this for equality, so it must match the library's layout exactly; both factors are widened
    // before multiplying so that a large image does not wrap.
    return 1078 + static_cast<uint64_t>(image.stride()) * static_cast<uint64_t>(image.height);
}

// SaveImageToBMP does not report a short write (a full disk): the size of
// what it wrote tells.
void saveBmp(const InkImage& image, const std::string& path, const std::string& shownPath) {
    if (SaveImageToBMP(path.c_str(), image.pixels, image.width, image.height, image.dpi, image.colour) == 0) {
        throw OperationError("cannot write " + inQuotes(shownPath));
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || static_cast<uint64_t>(status.st_size) != bmpFileSize(image)) {
        throw OperationError("cannot write " + inQuotes(shownPath) + ": the file came out incomplete");
    }
}

void copyToStandardOutput(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw OperationError("cannot read back the BMP image");
    char buffer[65536];
    std::size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) ok = std::fwrite(buffer, 1, n, stdout) == n;
    // Closed before the throw below, so a failed write does not leak the handle.
    std::fclose(file);
    if (!ok) throw OperationError("cannot write to standard output");
}

std::string base64Text(const InkImage& image) {
    // The library's length arithmetic holds for files below 512 MiB.
    if (bmpFileSize(image) >= (uint64_t{1} << 29)) {
        throw UsageError("the image is too large for Base64 output (its BMP file would reach 512 MiB)");
    }
    // One byte more than the text itself, since the library ends it with a zero.
    std::string text(GetImageBase64Size(image.width, image.height) + 1, '\0');
    GetImageBase64(text.data(), image.pixels, image.width, image.height, image.dpi, image.colour);
    text.back() = '\n';  // in place of the terminating zero: a text file ends its line
    return text;
}

}  // namespace

// The option wins over the extension, and case does not matter: "Seal.BMP" gives "bmp". Standard
// output without an option, or a file name without an extension, becomes PNG.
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
    // "txt" counts only as an extension; given as --format it falls through to the error.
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
    if (output == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            throw OperationError("cannot write to standard output");
        }
        finishStandardOutput();
        return;
    }
    OutputFile file(output);
    std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
    file.commit();
}

void writeInkImage(const InkImage& image, const std::string& output, ImageFormat format) {
    if (output == "-") {
        switch (format) {
        case ImageFormat::Png:
            writePngImage(image, stdout);
            break;
        case ImageFormat::Bmp: {
            // The library writes BMP files by name: write one aside, then pass it on.
            OutputFile scratch{OutputFile::Scratch{}};
            const std::string path = scratch.releaseToPath();
            // Errors name standard output, as the scratch path would mean nothing to the user.
            saveBmp(image, path, "standard output");
            copyToStandardOutput(path);
            break;  // the scratch file goes with `scratch`, never committed
        }
        case ImageFormat::Base64: {
            const std::string text = base64Text(image);
            if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
                throw OperationError("cannot write to standard output");
            }
            break;
        }
        case ImageFormat::Svg:
        case ImageFormat::Pdf:
            throw OperationError("an ink image has no vector form");
        }
        finishStandardOutput();
        return;
    }
    OutputFile file(output);
    switch (format) {
    case ImageFormat::Png:
        writePngImage(image, file.stream());
        break;
    case ImageFormat::Bmp:
        // saveBmp checks the finished size, so a short file throws here and commit is not reached.
        saveBmp(image, file.releaseToPath(), output);
        break;
    case ImageFormat::Base64: {
        const std::string text = base64Text(image);
        std::fwrite(text.data(), 1, text.size(), file.stream());
        break;
    }
    case ImageFormat::Svg:
    case ImageFormat::Pdf:
        throw OperationError("an ink image has no vector form");
    }
    file.commit();
}

}  // namespace kelvarion::cli
