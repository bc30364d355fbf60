// Comparing two ink images (one byte per pixel, 0 no ink ... 255 full ink,
// top row first) the way the vector outputs are judged against the raster
// seal: a pixel disagrees when no pixel within one pixel of it in the other
// image is within 64 ink levels of it. Also the ink of images that external
// rasterisers (rsvg-convert, pdftoppm) made of the vector documents.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelvarion::test {

struct InkImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> ink;  // top row first

    uint8_t at(int32_t x, int32_t y) const { return ink[static_cast<std::size_t>(y) * width + x]; }
};

struct Agreement {
    std::size_t inkPixels = 0;  // pixels with ink in either image
    std::size_t disagreeing = 0;
    double percent() const { return inkPixels == 0 ? 0.0 : 100.0 * disagreeing / inkPixels; }
};

inline bool nearMatch(const InkImage& other, int32_t x, int32_t y, int value) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= other.width || ny >= other.height) continue;
            if (std::abs(other.at(nx, ny) - value) <= 64) return true;
        }
    }
    return false;
}

// Both images must have the same size (else every ink pixel disagrees).
inline Agreement compareInk(const InkImage& a, const InkImage& b) {
    Agreement result;
    if (a.width != b.width || a.height != b.height) {
        result.inkPixels = result.disagreeing = std::max<std::size_t>(1, a.ink.size());
        return result;
    }
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            const int va = a.at(x, y), vb = b.at(x, y);
            if (va == 0 && vb == 0) continue;
            ++result.inkPixels;
            if (!nearMatch(b, x, y, va) || !nearMatch(a, x, y, vb)) ++result.disagreeing;
        }
    }
    return result;
}

// An 8-bit RGBA PNG file, as libpng reads it with its transforms.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

inline bool readPng(const std::string& path, RgbaImage& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int32_t>(image.width);
    out.height = static_cast<int32_t>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) return false;
    return true;
}

// The ink of an image drawn on transparency (SVG): its alpha.
inline InkImage inkFromAlpha(const RgbaImage& image) {
    InkImage ink{image.width, image.height, std::vector<uint8_t>(static_cast<std::size_t>(image.width) * image.height)};
    for (std::size_t i = 0; i < ink.ink.size(); ++i) ink.ink[i] = image.rgba[4 * i + 3];
    return ink;
}

// The ink of an image of the seal colour drawn on white (PDF): how far each
// pixel went from white towards the colour, on the channel that moves most.
inline InkImage inkOnWhite(const RgbaImage& image, uint32_t colour) {
    const int channel[3] = {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                            static_cast<int>((colour >> 16) & 0xFF)};
    int best = 0;
    for (int c = 1; c < 3; ++c) {
        if (channel[c] < channel[best]) best = c;
    }
    const int range = 255 - channel[best];
    InkImage ink{image.width, image.height, std::vector<uint8_t>(static_cast<std::size_t>(image.width) * image.height)};
    for (std::size_t i = 0; i < ink.ink.size(); ++i) {
        const int value = range == 0 ? 0 : (255 - image.rgba[4 * i + best]) * 255 / range;
        ink.ink[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
    return ink;
}

// The library's 8-bit image (bottom-up, rows padded to 4 bytes) top row first.
inline InkImage inkFromLibrary(const uint8_t* pixels, int32_t width, int32_t height) {
    InkImage ink{width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height)};
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
        std::copy(row, row + width, ink.ink.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return ink;
}

// Runs a shell command; true when it exits 0.
inline bool runCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The SVG file rasterised by librsvg to exactly width x height pixels.
inline bool rasteriseSvg(const std::string& svg, const std::string& png, int32_t width, int32_t height) {
    return runCommand("rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) + " -o '" + png +
                      "' '" + svg + "'");
}

// Page 1 of the PDF file rasterised by poppler to exactly width x height.
inline bool rasterisePdf(const std::string& pdf, const std::string& pngBase, int32_t width, int32_t height) {
    return runCommand("pdftoppm -png -singlefile -scale-to-x " + std::to_string(width) + " -scale-to-y " +
                      std::to_string(height) + " '" + pdf + "' '" + pngBase + "'");
}

}  // namespace kelvarion::test
