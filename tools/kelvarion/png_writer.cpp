#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <string>
#include <vector>

#include "cli_error.h"

namespace kelvarion::cli {

namespace {

struct PngJob {
    std::FILE* file;
    int32_t width;
    int32_t height;
    uint32_t dpi;
    const PngRowFiller* fillRow;
    uint8_t* row;
    char message[256];
};

void onPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing in this frame or in the libpng
// frames it unwinds has a destructor, so the jump skips none.
bool encode(PngJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(job.message, sizeof job.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(job.message, sizeof job.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, job.file);
    // Every pixel has the seal's colour and most have no ink or full ink:
    // the left-neighbour filter turns that into runs of zeros, which
    // run-length deflate at its fastest level packs nearly as small as the
    // default settings do (a tenth to a third larger for the presets) in a
    // fifth of the time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    // Run-length matches use no hash chains, yet deflate still slides its
    // hash table through the window as it goes: a smaller table (memory
    // level 6 of 9) takes a tenth off the time, and its smaller blocks
    // pack these rows as small.
    png_set_compression_mem_level(png, 6);
    png_set_compression_buffer_size(png, 65536);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (job.dpi != 0) {
        // At most PNG's largest number (2^31 - 1): a stamped image keeps
        // the resolution of its input, which may claim more.
        const auto perMetre = static_cast<png_uint_32>(std::min<long>(std::lround(job.dpi / 0.0254), PNG_UINT_31_MAX));
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (int32_t y = 0; y < job.height; ++y) {
        (*job.fillRow)(y, job.row);
        png_write_row(png, job.row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writePng(std::FILE* file, int32_t width, int32_t height, uint32_t dpi, const PngRowFiller& fillRow) {
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * 4);
    PngJob job{file, width, height, dpi, &fillRow, row.data(), {}};
    if (!encode(job)) throw OperationError(std::string("cannot write the PNG image: ") + job.message);
}

}  // namespace kelvarion::cli
