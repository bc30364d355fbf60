// The library's PNG encoder, through libpng at a fast compression level:
// every PNG of a seal or a signature the project writes (images of the
// interface, the command's seals and signatures) comes from here; a
// stamped PNG is the stamping module's, in the input's own format
// (src/document/raster/png_file.cpp).
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api/failure.h"
#include "api/image.h"

namespace kelvarion::api {
namespace {

// What the encoder writes into; plain values only, see encodePngInto.
struct PngJob {
    const kelvarion_image* image;
    uint8_t* data;  // grown with realloc
    std::size_t size;
    std::size_t capacity;
    bool outOfMemory;
    char message[256];
};

void onPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void appendPng(png_structp png, png_bytep bytes, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->capacity - job->size < length) {
        std::size_t grown = job->capacity * 2;
        if (grown - job->size < length) grown = job->size + length;
        void* data = std::realloc(job->data, grown);
        if (data == nullptr) {
            job->outOfMemory = true;
            png_error(png, "out of memory");
        }
        job->data = static_cast<uint8_t*>(data);
        job->capacity = grown;
    }
    std::memcpy(job->data + job->size, bytes, length);
    job->size += length;
}

void flushPng(png_structp) {}

// How the rows go into the file. A rendered seal has only the five ink
// levels of the 2 x 2 reduction and one colour: a 4-bit palette of those
// levels as transparency holds it in half the bytes of an 8-bit one (and
// an eighth of RGBA), and deflate is most of the time an encoding takes.
// An RGBA image of colours of its own and every alpha full (a picture on
// opaque paper, as data sets make) is RGB.
enum class PngLayout { FiveLevels, Levels, Rgba, Rgb };

constexpr uint8_t kNoLevel = 0xFF;
constexpr uint8_t kFiveLevels[5] = {0, 64, 128, 192, 255};

// The index of each of the five levels, kNoLevel for every other value.
constexpr std::array<uint8_t, 256> kLevelIndex = [] {
    std::array<uint8_t, 256> table{};
    table.fill(kNoLevel);
    for (uint8_t i = 0; i < 5; ++i) table[kFiveLevels[i]] = i;
    return table;
}();

// Whether every alpha of an RGBA image is full.
bool opaque(const kelvarion_image& image) {
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            if (row[4 * static_cast<std::size_t>(x) + 3] != 255) return false;
        }
    }
    return true;
}

// Whether an RGBA image is grain all over (as a photograph is): fewer than
// three in five bytes of every sixteenth row equal the one to their left,
// so the left-neighbour filter makes short runs (an aged seal of a data set
// has a fifth to a half; paper with a seal or a scanned page, nine in ten).
bool isNoisy(const kelvarion_image& image) {
    std::size_t same = 0, all = 0;
    for (uint32_t y = 0; y < image.height; y += 16) {
        const uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.stride;
        for (uint32_t x = 1; x < image.width; ++x) {
            for (int c = 0; c < 3; ++c) same += row[4 * static_cast<std::size_t>(x) + c] == row[4 * static_cast<std::size_t>(x - 1) + c];
        }
        all += 3 * static_cast<std::size_t>(image.width - 1);
    }
    return all > 0 && same * 5 < all * 3;
}

PngLayout layoutOf(const kelvarion_image& image) {
    bool five = true;
    const bool rgba = image.format == KELVARION_FORMAT_RGBA;
    const auto red = static_cast<uint8_t>(image.colour >> 16);
    const auto green = static_cast<uint8_t>(image.colour >> 8);
    const auto blue = static_cast<uint8_t>(image.colour);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            if (rgba) {
                const uint8_t* p = row + 4 * static_cast<std::size_t>(x);
                // Another colour than the seal's: only RGBA keeps it, or RGB
                // when nothing is transparent.
                if (p[0] != red || p[1] != green || p[2] != blue) return opaque(image) ? PngLayout::Rgb : PngLayout::Rgba;
                five = five && kLevelIndex[p[3]] != kNoLevel;
            } else {
                five = five && kLevelIndex[row[x]] != kNoLevel;
            }
        }
    }
    return five ? PngLayout::FiveLevels : PngLayout::Levels;
}

// A photograph's rows as one zlib stream: each row unfiltered (its noise
// leaves a filter's differences no smaller than its values, whose spread is
// narrow on paper) and deflated by libdeflate at its fastest level, which
// finds the repeats that plain paper has in a third of the time zlib's
// Huffman coding alone takes, in a tenth fewer bytes. Null when memory is
// short.
struct Deflated {
    uint8_t* data = nullptr;
    std::size_t size = 0;
    ~Deflated() { std::free(data); }
};

bool deflatePhotograph(const kelvarion_image& image, Deflated& out) {
    // The compressor's tables, kept by the thread for its next photograph.
    struct Compressor {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
        ~Compressor() { libdeflate_free_compressor(compressor); }
    };
    thread_local Compressor kept;
    if (kept.compressor == nullptr) return false;
    const std::size_t stride = 3 * static_cast<std::size_t>(image.width) + 1;
    const std::size_t size = stride * image.height;
    struct Rows {
        uint8_t* data;
        ~Rows() { std::free(data); }
    } rows{static_cast<uint8_t*>(std::malloc(size))};
    if (rows.data == nullptr) return false;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.pixels + static_cast<std::size_t>(y) * image.stride;
        uint8_t* row = rows.data + y * stride;
        row[0] = PNG_FILTER_VALUE_NONE;
        for (uint32_t x = 0; x < image.width; ++x) std::memcpy(row + 1 + 3 * static_cast<std::size_t>(x), in + 4 * static_cast<std::size_t>(x), 3);
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(kept.compressor, size);
    out.data = static_cast<uint8_t*>(std::malloc(bound));
    if (out.data == nullptr) return false;
    out.size = libdeflate_zlib_compress(kept.compressor, rows.data, size, out.data, bound);
    return out.size != 0;
}

// libpng reports errors by longjmp; nothing in this frame or in the libpng
// frames it unwinds has a destructor, so the jump skips none.
bool encodePngInto(PngJob& job, PngLayout layout, uint8_t* rowBuffer, const Deflated* deflated) {
    const kelvarion_image& image = *job.image;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, onPngError, onPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job, appendPng, flushPng);
    // Seals are mostly paper, long runs of one level: run-length matching
    // compresses them nearly as well as a full search, several times faster.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    const bool rgba = layout == PngLayout::Rgba;
    // Palette indices are not filtered; other pixels (a stamped scan, say)
    // take the left-neighbour filter, which turns even tones into runs of
    // zeros for the run-length matching.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, rgba ? PNG_FILTER_SUB : PNG_FILTER_NONE);
    const bool rgb = layout == PngLayout::Rgb;
    if (rgb) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    const int depth = layout == PngLayout::FiveLevels ? 4 : 8;
    png_set_IHDR(png, info, image.width, image.height, depth,
                 rgba ? PNG_COLOR_TYPE_RGBA : rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_color palette[256];
    png_byte alpha[256];
    if (!rgba && !rgb) {
        const int entries = layout == PngLayout::FiveLevels ? 5 : 256;
        for (int i = 0; i < entries; ++i) {
            palette[i] = {static_cast<png_byte>(image.colour >> 16), static_cast<png_byte>(image.colour >> 8),
                          static_cast<png_byte>(image.colour)};
            alpha[i] = layout == PngLayout::FiveLevels ? kFiveLevels[i] : static_cast<png_byte>(i);
        }
        png_set_PLTE(png, info, palette, entries);
        png_set_tRNS(png, info, alpha, entries, nullptr);
    }
    // The resolution, unless the image has none; at most PNG's largest
    // number (2^31 - 1), which a stamped image's recorded one may pass.
    if (image.dpi != 0) {
        const double perMetre = std::min(image.dpi / 0.0254 + 0.5, static_cast<double>(PNG_UINT_31_MAX));
        const auto pixelsPerMetre = static_cast<png_uint_32>(perMetre);
        png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    if (deflated != nullptr) {
        // The rows deflated already: IDAT chunks of at most 1 MiB, then the end.
        constexpr std::size_t kChunk = std::size_t{1} << 20;
        for (std::size_t at = 0; at < deflated->size; at += kChunk) {
            png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), deflated->data + at,
                            std::min(kChunk, deflated->size - at));
        }
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        png_destroy_write_struct(&png, &info);
        return true;
    }
    const bool alphaIsInk = image.format == KELVARION_FORMAT_RGBA;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.stride;
        if (rgba || (layout == PngLayout::Levels && !alphaIsInk)) {
            png_write_row(png, row);
            continue;
        }
        if (rgb) {
            for (uint32_t x = 0; x < image.width; ++x) {
                std::memcpy(rowBuffer + 3 * static_cast<std::size_t>(x), row + 4 * static_cast<std::size_t>(x), 3);
            }
            png_write_row(png, rowBuffer);
            continue;
        }
        // Ink levels from the alpha of RGBA, packed two to a byte for four bits.
        if (layout == PngLayout::Levels) {
            for (uint32_t x = 0; x < image.width; ++x) rowBuffer[x] = row[4 * static_cast<std::size_t>(x) + 3];
        } else {
            const std::size_t step = alphaIsInk ? 4 : 1;
            const std::size_t offset = alphaIsInk ? 3 : 0;
            for (uint32_t x = 0; x < image.width; x += 2) {
                const uint8_t high = kLevelIndex[row[x * step + offset]];
                const uint8_t low = x + 1 < image.width ? kLevelIndex[row[(x + 1) * step + offset]] : 0;
                rowBuffer[x / 2] = static_cast<uint8_t>(high << 4 | low);
            }
        }
        png_write_row(png, rowBuffer);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> encodePng(const kelvarion_image& image) {
    const PngLayout layout = layoutOf(image);
    // A photograph (grain all over) is deflated whole, before libpng writes
    // the chunks.
    Deflated deflated;
    const bool photograph = layout == PngLayout::Rgb && isNoisy(image);
    if (photograph && !deflatePhotograph(image, deflated)) throw std::bad_alloc();
    std::vector<uint8_t> rowBuffer(static_cast<std::size_t>(image.width) * 3);
    PngJob job{&image, nullptr, 0, 0, false, {}};
    // About what the file takes: a seal's palette is small, other RGB about
    // half its bytes; the buffer doubles when it is not enough.
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    job.capacity = 4096 + (photograph ? deflated.size : layout == PngLayout::Rgb ? pixels * 3 / 2 : pixels / 16);
    job.data = static_cast<uint8_t*>(std::malloc(job.capacity));
    if (job.data == nullptr) throw std::bad_alloc();
    const bool encoded = encodePngInto(job, layout, rowBuffer.data(), photograph ? &deflated : nullptr);
    struct Freed {
        uint8_t* data;
        ~Freed() { std::free(data); }
    } freed{job.data};
    if (!encoded) {
        if (job.outOfMemory || job.message[0] == '\0') throw std::bad_alloc();
        fail(KELVARION_ERROR_IO, std::string("the PNG encoder failed: ") + job.message);
    }
    return std::vector<uint8_t>(job.data, job.data + job.size);
}

}  // namespace kelvarion::api
