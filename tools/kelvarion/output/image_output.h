// Writing an ink image of the library (8 bits, bottom-up, rows padded to 4
// bytes) as PNG, as the library's BMP, or as the Base64 text of that BMP.
#pragma once

#include <cstdint>
#include <string>

namespace kelvarion::cli {

enum class ImageFormat { Png, Bmp, Base64, Svg, Pdf };

// The vector formats, written from the library's MakeSealVector.
inline bool isVectorFormat(ImageFormat format) { return format == ImageFormat::Svg || format == ImageFormat::Pdf; }

struct InkImage {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    uint32_t colour;  // COLORREF
    uint32_t dpi;

    std::size_t stride() const { return (static_cast<std::size_t>(width) + 3) & ~std::size_t{3}; }
    // Ink level of (x, y), y counted from the top of the picture.
    uint8_t ink(int32_t x, int32_t y) const {
        return pixels[static_cast<std::size_t>(height - 1 - y) * stride() + static_cast<std::size_t>(x)];
    }
};

// The format `--format` names, else the one of the output's extension (.png,
// .bmp, .b64/.base64/.txt, .svg, .pdf), else PNG. UsageError for a name or extension
// that is none of these.
ImageFormat chooseImageFormat(const std::string& output, const std::string& formatOption);

// Writes the image to `output` ("-": standard output). The PNG is the
// library's: the colour with the ink level as alpha, pHYs the dpi.
void writeInkImage(const InkImage& image, const std::string& output, ImageFormat format);

// Writes a document's bytes to `output` ("-": standard output), whole or not at all.
void writeDocument(const std::string& bytes, const std::string& output);

}  // namespace kelvarion::cli
