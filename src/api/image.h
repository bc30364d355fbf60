// The images the UTF-8 interface hands out: ink levels or RGBA, top row
// first, in one block the caller frees; and their PNG and BMP files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/render.h"
#include "kelvarion_seal.h"

namespace kelvarion::api {

// A new image of the rendered seal (null only when memory is short).
kelvarion_image* makeImage(const RenderedSeal& rendered, kelvarion_format format, uint32_t colour, uint32_t dpi);

void freeImage(kelvarion_image* image);

// The bytes of the image as a file; throws a Failure for a malformed image
// (a null pointer, a stride shorter than a row, an unknown format).
std::vector<uint8_t> encodeImage(const kelvarion_image& image, kelvarion_file_format format);

// The ink levels of a PNG file as a new image (image_load_posix.cpp): its
// alpha where it has transparency, else 255 less each pixel's darkest
// channel; its dpi from pHYs, 0 without. A Failure when it cannot be read.
kelvarion_image* loadInkImage(const std::string& path);

// The PNG file of an image already checked (png_encoder_posix.cpp: libpng;
// the Windows build writes no PNG and says so).
std::vector<uint8_t> encodePng(const kelvarion_image& image);

}  // namespace kelvarion::api
