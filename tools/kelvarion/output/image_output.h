// Writing an image the library drew as PNG, as the library's BMP, or as the
// Base64 text of that BMP, each from the library's own encoders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kelvarion_seal.h"

namespace kelvarion::cli {

enum class ImageFormat { Png, Bmp, Base64, Svg, Pdf };

// The vector formats, drawn as documents by the library.
inline bool isVectorFormat(ImageFormat format) { return format == ImageFormat::Svg || format == ImageFormat::Pdf; }

struct ImageDeleter {
    void operator()(kelvarion_image* image) const { kelvarion_image_free(image); }
};
// An image the library drew, freed with it.
using Image = std::unique_ptr<kelvarion_image, ImageDeleter>;

// The format `--format` names, else the one of the output's extension (.png,
// .bmp, .b64/.base64/.txt, .svg, .pdf), else PNG. UsageError for a name or extension
// that is none of these.
ImageFormat chooseImageFormat(const std::string& output, const std::string& formatOption);

// Writes the image to `output` ("-": standard output). The PNG is the
// library's: the colour with the ink level as alpha, pHYs the dpi.
void writeImage(const kelvarion_image& image, const std::string& output, ImageFormat format);

// Writes a document's bytes to `output` ("-": standard output), whole or not at all.
void writeDocument(const std::string& bytes, const std::string& output);

}  // namespace kelvarion::cli
