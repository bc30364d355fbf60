/*
 * Turns a rendered seal into an image block for the caller, and such an image into the bytes of a
 * file. makeImage flips the renderer's bottom-up, padded rows into tightly packed top-down ones,
 * as ink levels or as one colour with the ink as alpha. encodeImage checks the image first, then
 * makes a PNG, a BMP or the Base64 text of the BMP. The BMP path flips the rows back and stores
 * ink levels for both image formats.
 */
#include "api/image.h"

#include <cstdio>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api/failure.h"
#include "api/seal_description.h"
#include "exchange/base64_codec.h"
#include "exchange/bmp_layout.h"

namespace kelvarion::api {

kelvarion_image* makeImage(const RenderedSeal& rendered, kelvarion_format format, uint32_t colour, uint32_t dpi) {
    const auto width = static_cast<std::size_t>(rendered.width);
    const auto height = static_cast<std::size_t>(rendered.height);
    const std::size_t bytesPerPixel = format == KELVARION_FORMAT_RGBA ? 4 : 1;
    const std::size_t stride = width * bytesPerPixel;
    // One block: the description, then the pixels.
    void* block = std::malloc(sizeof(kelvarion_image) + stride * height);
    // A shortage of memory is told by a null return here, not by an exception, so the caller must
    // test the result.
    if (block == nullptr) return nullptr;
    auto* image = static_cast<kelvarion_image*>(block);
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    image->stride = stride;
    image->format = format;
    image->colour = colour;
    image->dpi = dpi;
    image->pixels = reinterpret_cast<uint8_t*>(image + 1);

    // The renderer pads its rows to a multiple of 4 bytes: a width of 5 is read with a stride of
    // 8, while the new image's stride is 5, or 20 as RGBA.
    const std::size_t sourceStride = (width + 3) & ~std::size_t{3};
    // The colour is 0xRRGGBB: 0xC81E0A gives red 200, green 30 and blue 10.
    const auto red = static_cast<uint8_t>(colour >> 16);
    const auto green = static_cast<uint8_t>(colour >> 8);
    const auto blue = static_cast<uint8_t>(colour);
    for (std::size_t y = 0; y < height; ++y) {
        // The renderer's rows are bottom-up.
        const uint8_t* source = rendered.pixels + (height - 1 - y) * sourceStride;
        uint8_t* row = image->pixels + y * stride;
        if (format != KELVARION_FORMAT_RGBA) {
            std::memcpy(row, source, width);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            row[4 * x] = red;
            row[4 * x + 1] = green;
            row[4 * x + 2] = blue;
            // The ink level becomes the alpha; the colour is the same at every pixel, even where
            // there is no ink.
            row[4 * x + 3] = source[x];
        }
    }
    return image;
}

void freeImage(kelvarion_image* image) { std::free(image); }

namespace {

// The ink level of pixel x of a row, whatever the format.
uint8_t inkAt(const kelvarion_image& image, const uint8_t* row, std::size_t x) {
    return image.format == KELVARION_FORMAT_RGBA ? row[4 * x + 3] : row[x];
}

void checkImage(const kelvarion_image& image) {
    if (image.format != KELVARION_FORMAT_INK && image.format != KELVARION_FORMAT_RGBA) {
        badArgument("image", "format " + std::to_string(static_cast<int>(image.format)) + " is not an image format");
    }
    const std::size_t row = static_cast<std::size_t>(image.width) * (image.format == KELVARION_FORMAT_RGBA ? 4 : 1);
    if (image.width == 0 || image.height == 0) badArgument("image", "it has no pixels");
    if (image.pixels == nullptr) badArgument("image", "its pixels are null");
    if (image.stride < row) badArgument("image", "its stride is shorter than a row");
    // encodeBmp casts both sides to int32_t, which could not hold a larger value.
    if (image.width > INT32_MAX || image.height > INT32_MAX) fail(KELVARION_ERROR_SIZE_LIMIT, "image: too large for a file");
}

// The 8-bit palettised file of SaveImageToBMP: bottom-up rows of ink levels.
std::vector<uint8_t> encodeBmp(const kelvarion_image& image) {
    const auto width = static_cast<int32_t>(image.width);
    const auto height = static_cast<int32_t>(image.height);
    const std::optional<exchange::BmpSize> size = exchange::bmpSize(width, height);
    if (!size) fail(KELVARION_ERROR_SIZE_LIMIT, "image: too large for a BMP file");
    const exchange::BmpHeaders headers =
        exchange::bmpHeaders(*size, width, height, image.dpi, colourRef(image.colour));
    // Zero filling covers the padding at the end of each row, which the loop below does not write.
    std::vector<uint8_t> bytes(size->fileSize, 0);
    std::memcpy(bytes.data(), &headers, sizeof headers);
    for (uint32_t y = 0; y < image.height; ++y) {
        // File row y takes image row height - 1 - y: with 3 rows, the file's first is row 2. The
        // step is the image's own stride, so rows with padding work too.
        const uint8_t* row = image.pixels + static_cast<std::size_t>(image.height - 1 - y) * image.stride;
        uint8_t* out = bytes.data() + exchange::kBmpPixelOffset + static_cast<std::size_t>(y) * size->rowStride;
        for (uint32_t x = 0; x < image.width; ++x) out[x] = inkAt(image, row, x);
    }
    return bytes;
}

}  // namespace

std::vector<uint8_t> encodeImage(const kelvarion_image& image, kelvarion_file_format format) {
    checkImage(image);
    switch (format) {
        case KELVARION_FILE_PNG: return encodePng(image);
        case KELVARION_FILE_BMP: return encodeBmp(image);
        case KELVARION_FILE_BMP_BASE64: {
            const std::vector<uint8_t> file = encodeBmp(image);
            // The codec counts in 32 bits: 3 GiB of file at most.
            if (file.size() > 3221225469u) fail(KELVARION_ERROR_SIZE_LIMIT, "image: too large for Base64 text");
            // Base64 makes 4 characters from each 3 bytes, so the largest file allowed gives
            // 4294967292 characters, still within 32 bits. One byte more is allocated for the
            // encoder and dropped again, so the result holds the text alone.
            std::vector<uint8_t> text(exchange::base64Length(file.size()) + 1);
            exchange::encodeBase64(file.data(), static_cast<uint32_t>(file.size()), reinterpret_cast<char*>(text.data()));
            text.pop_back();
            return text;
        }
    }
    badArgument("file_format", std::to_string(static_cast<int>(format)) + " is not a file format");
}

}  // namespace kelvarion::api
