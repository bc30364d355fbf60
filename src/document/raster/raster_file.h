// Images as stamping reads and writes them. Every file becomes an RGBA
// raster held whole (8 bits a sample, or 16 for a file of 16), its size
// checked from its header before anything is allocated, together with what
// writing it back needs: how the file stores its pixels, the resolution and
// orientation it records, and its other parts (a JPEG's markers and coding,
// a PNG's chunks), which the output keeps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/stamp_job.h"
#include "document/stamping/document_files.h"

namespace kelvarion::document {

// The largest image stamping holds: 1 GiB as RGBA.
inline constexpr uint64_t kMaxRasterBytes = uint64_t{1} << 30;

enum class RasterKind { Png, Jpeg, Bmp, Tiff };

// How a file stores its pixels.
struct PixelFormat {
    enum class Colour : uint8_t { Grey, GreyAlpha, Palette, Rgb, Rgba };
    Colour colour = Colour::Rgb;
    uint8_t bits = 8;  // a sample's, or a palette index's: 1, 2, 4, 8 or 16

    bool operator==(const PixelFormat&) const = default;
    bool grey() const { return colour == Colour::Grey || colour == Colour::GreyAlpha; }
    bool alpha() const { return colour == Colour::GreyAlpha || colour == Colour::Rgba; }
    // "1-bit greyscale", "4-bit palette", "16-bit RGBA", ...
    std::string name() const;
};

using Rgba8 = std::array<uint8_t, 4>;

struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t bits = 8;  // a sample's: 8, or 16 (uint16_t in the machine's order)
    // Top row first. Not filled when allocated: the decoders write every
    // pixel, and a file whose data ends early fails having touched only
    // the rows it reached, however large an image its header declares.
    std::unique_ptr<uint8_t[]> data;

    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 4 * (bits / 8); }
    void allocate() { data = std::make_unique_for_overwrite<uint8_t[]>(rowBytes() * static_cast<std::size_t>(height)); }
    uint8_t* row(int32_t y) { return data.get() + static_cast<std::size_t>(y) * rowBytes(); }
    const uint8_t* row(int32_t y) const { return data.get() + static_cast<std::size_t>(y) * rowBytes(); }
};

// A rectangle of pixels, [left, right) x [top, bottom); empty when right
// <= left.
struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// A JPEG's segment kept as it was (APPn but JFIF's and Adobe's, COM).
struct JpegMarker {
    int code;
    std::string data;
};

// How a JPEG was coded, so that it is written back alike.
struct JpegCoding {
    bool jfif = false;  // a JFIF header, with this density
    uint8_t densityUnit = 0;
    uint16_t xDensity = 1, yDensity = 1;
    int components = 3;
    std::array<std::array<int, 2>, 4> sampling{};  // h, v of each component
    std::array<int, 4> tableOf{};                 // quantisation table of each component
    std::array<std::array<unsigned, 64>, 4> tables{};  // natural order
    std::array<bool, 4> hasTable{};
    bool progressive = false;
    bool arithmetic = false;
    unsigned restartInterval = 0;
    std::vector<JpegMarker> markers;
};

// A PNG chunk kept as it was, and where it stood.
struct PngChunk {
    enum class Place : uint8_t { BeforePalette, BeforeData, AfterData };
    std::string type;
    std::string data;
    Place place;
};

struct RasterImage {
    Raster raster;
    PixelFormat format;          // the file's
    std::vector<Rgba8> palette;  // a palette file's entries
    double dpiX = 0, dpiY = 0;   // along the stored rows and columns; 0: none recorded
    int orientation = 1;         // how it is seen (EXIF's 1 to 8)
    bool interlaced = false;     // a PNG's
    bool colourKey = false;      // a grey or RGB PNG's tRNS: a colour drawn transparent
    std::string bmpHeader;       // a BMP's info header, as read
    bool bmpTopDown = false;
    int bmpBits = 0;
    std::string bmpProfile;      // a V5 header's embedded ICC profile
    JpegCoding jpeg;
    std::vector<PngChunk> pngChunks;
};

// The size of a width x height image of `bytesPerPixel` checked against
// what stamping holds: StampError (size limit) naming the input.
void checkImageSize(const InputDocument& input, uint64_t width, uint64_t height, unsigned bytesPerPixel = 4);

// StampError (bad document, size limit) for an image that cannot be read;
// a warning of the decoder becomes a notice of `outcome`.
RasterImage readPng(const InputDocument& input, StampOutcome& outcome);
RasterImage readJpeg(const InputDocument& input, StampOutcome& outcome);
RasterImage readBmp(const InputDocument& input);

// What a stamped image is written as, and the resolution it records.
struct RasterOutput {
    PixelFormat format;
    std::vector<Rgba8> palette;  // for a palette format: every colour of the raster
    bool newDensity = false;     // the job's dpi recorded instead of the file's own
    double dpi = 0;
    int quality = 0;             // a JPEG's, 0: the input's tables
};

// Writes the image as `output` says, with the parts of the file it kept;
// StampError when it cannot.
void writePng(const RasterImage& image, const RasterOutput& output, OutputDocument& out);
void writeJpeg(const RasterImage& image, const RasterOutput& output, OutputDocument& out);
void writeBmp(const RasterImage& image, const RasterOutput& output, OutputDocument& out);

}  // namespace kelvarion::document
