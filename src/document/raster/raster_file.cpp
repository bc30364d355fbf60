#include "document/raster/raster_file.h"

#include <png.h>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

// The image is held whole, as 8-bit RGBA: the size its header declares is
// checked before anything is allocated or decoded.
void checkImageSize(const InputDocument& input, uint64_t width, uint64_t height) {
    if (width * height * 4 > kMaxRasterBytes) {
        stampFailure(KELVARION_ERROR_SIZE_LIMIT, "input: " + input.name() + " is " + std::to_string(width) + " x " +
                                                     std::to_string(height) + " pixels, too large to stamp (at most " +
                                                     std::to_string(kMaxRasterBytes / 4) + " pixels: 1 GiB as RGBA)");
    }
}

// --- PNG --------------------------------------------------------------

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngMessages {
    std::string error;
    std::string warning;  // the first, if any
};

void pngFailed(png_structp png, png_const_charp message) {
    static_cast<PngMessages*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

// libpng's warnings, which it would print itself: the first is passed on.
void pngWarned(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    if (messages->warning.empty()) messages->warning = message;
}

Raster readPng(const InputDocument& input, StampOutcome& outcome) {
    PngMessages messages;
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, pngFailed, pngWarned);
    if (reader.png == nullptr) throw std::bad_alloc();
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr) throw std::bad_alloc();
    Raster raster;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(reader.png))) {
        badDocument(input.name() + " is not a PNG image that can be read: " + messages.error);
    }
    input.rewind();
    png_init_io(reader.png, input.stream());
    png_read_info(reader.png, reader.info);
    checkImageSize(input, png_get_image_width(reader.png, reader.info), png_get_image_height(reader.png, reader.info));
    // Every kind of PNG becomes 8-bit RGBA.
    png_set_expand(reader.png);
    png_set_strip_16(reader.png);
    png_set_gray_to_rgb(reader.png);
    png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    raster.width = static_cast<int32_t>(png_get_image_width(reader.png, reader.info));
    raster.height = static_cast<int32_t>(png_get_image_height(reader.png, reader.info));
    png_uint_32 xr = 0, yr = 0;
    int unit = 0;
    if (png_get_pHYs(reader.png, reader.info, &xr, &yr, &unit) != 0 && unit == PNG_RESOLUTION_METER && xr > 0) {
        raster.dpi = xr * 0.0254;
    }
    raster.allocate();
    rows.resize(static_cast<std::size_t>(raster.height));
    for (int32_t y = 0; y < raster.height; ++y) rows[y] = raster.row(y);
    png_read_image(reader.png, rows.data());
    png_read_end(reader.png, nullptr);
    if (!messages.warning.empty()) {
        outcome.notice(KELVARION_NOTICE_READER_WARNING, input.name() + ": " + messages.warning);
    }
    return raster;
}

// The library's encoder: it keeps every pixel (a palette where the image
// allows one, else RGBA).
void writePng(const Raster& raster, uint32_t dpi, StampJob& job, OutputDocument& out) {
    kelvarion_image image{};
    image.width = static_cast<uint32_t>(raster.width);
    image.height = static_cast<uint32_t>(raster.height);
    image.stride = static_cast<std::size_t>(raster.width) * 4;
    image.format = KELVARION_FORMAT_RGBA;
    // The colour a palette would be of: the first pixel's.
    const uint8_t* first = raster.row(0);
    image.colour = static_cast<uint32_t>(first[0]) << 16 | static_cast<uint32_t>(first[1]) << 8 | first[2];
    image.dpi = dpi;
    image.pixels = const_cast<uint8_t*>(raster.rgba.get());
    std::string file;
    if (job.encodePng == nullptr) stampFailure(KELVARION_ERROR_UNAVAILABLE, "output: no PNG encoder");
    if (!job.encodePng(image, file, job.outcome)) throw StampError(job.outcome.status, job.outcome.message);
    out.write(file.data(), file.size());
}

// --- JPEG -------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];  // the first warning, if any
};

void jpegFailed(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// libjpeg's warnings, which it would print itself. Data that ends before
// the image does is an error: libjpeg would go on and make up the rest of
// the image, grey, as long as the header says it is, and the stamp would
// write that back as the document.
void jpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // tracing
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER) jpegFailed(info);
    if (info->err->num_warnings++ == 0) (*info->err->format_message)(info, error->warning);
}

// The decompressor, destroyed on every way out.
struct JpegReader {
    jpeg_decompress_struct info{};
    JpegError error{};
    bool created = false;
    ~JpegReader() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

Raster readJpeg(const InputDocument& input, StampOutcome& outcome) {
    JpegReader reader;
    jpeg_decompress_struct& info = reader.info;
    info.err = jpeg_std_error(&reader.error.manager);
    reader.error.manager.error_exit = jpegFailed;
    reader.error.manager.emit_message = jpegMessage;
    Raster raster;
    std::vector<uint8_t> row;
    if (setjmp(reader.error.jump)) {
        if (reader.error.manager.msg_code == JERR_NO_BACKING_STORE) {
            stampFailure(KELVARION_ERROR_SIZE_LIMIT,
                         "input: " + input.name() + " is too large to stamp: decoding it needs more than 1 GiB");
        }
        badDocument(input.name() + " is not a JPEG image that can be read: " + reader.error.message);
    }
    jpeg_create_decompress(&info);
    reader.created = true;
    input.rewind();
    jpeg_stdio_src(&info, input.stream());
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        badDocument(input.name() + " is a CMYK JPEG image; only greyscale and RGB images can be stamped");
    }
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    checkImageSize(input, info.output_width, info.output_height);
    // A progressive or multi-scan image is held whole by libjpeg too, as
    // coefficients, at up to 6 bytes a pixel: within the same bound, past
    // which libjpeg fails (it has no backing store) rather than allocate.
    info.mem->max_memory_to_use = static_cast<long>(kMaxRasterBytes);
    jpeg_start_decompress(&info);
    raster.width = static_cast<int32_t>(info.output_width);
    raster.height = static_cast<int32_t>(info.output_height);
    if (info.saw_JFIF_marker && info.X_density > 0) {
        if (info.density_unit == 1) raster.dpi = info.X_density;
        if (info.density_unit == 2) raster.dpi = info.X_density * 2.54;
    }
    raster.allocate();
    row.resize(static_cast<std::size_t>(raster.width) * 3);
    while (info.output_scanline < info.output_height) {
        const auto y = static_cast<int32_t>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        uint8_t* out = raster.row(y);
        for (int32_t x = 0; x < raster.width; ++x) {
            out[4 * x] = row[3 * x];
            out[4 * x + 1] = row[3 * x + 1];
            out[4 * x + 2] = row[3 * x + 2];
            out[4 * x + 3] = 0xFF;
        }
    }
    jpeg_finish_decompress(&info);
    if (reader.error.manager.num_warnings != 0) {
        outcome.notice(KELVARION_NOTICE_READER_WARNING, input.name() + ": " + reader.error.warning);
    }
    return raster;
}

struct JpegWriter {
    jpeg_compress_struct info{};
    JpegError error{};
    bool created = false;
    ~JpegWriter() {
        if (created) jpeg_destroy_compress(&info);
    }
};

void writeJpeg(const Raster& raster, uint32_t dpi, std::FILE* file) {
    JpegWriter writer;
    jpeg_compress_struct& info = writer.info;
    info.err = jpeg_std_error(&writer.error.manager);
    writer.error.manager.error_exit = jpegFailed;
    std::vector<uint8_t> row(static_cast<std::size_t>(raster.width) * 3);
    if (setjmp(writer.error.jump)) {
        stampFailure(KELVARION_ERROR_IO, std::string("output: cannot write the JPEG image: ") + writer.error.message);
    }
    jpeg_create_compress(&info);
    writer.created = true;
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    info.write_JFIF_header = TRUE;
    info.density_unit = 1;
    info.X_density = info.Y_density = static_cast<UINT16>(std::clamp<uint32_t>(dpi, 1, 65535));
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const uint8_t* in = raster.row(static_cast<int32_t>(info.next_scanline));
        for (int32_t x = 0; x < raster.width; ++x) {
            row[3 * x] = in[4 * x];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x + 2];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
}

}  // namespace

Raster readRaster(RasterKind kind, const InputDocument& input, StampOutcome& outcome) {
    return kind == RasterKind::Png ? readPng(input, outcome) : readJpeg(input, outcome);
}

void writeRaster(RasterKind kind, const Raster& raster, uint32_t dpi, StampJob& job, OutputDocument& out) {
    if (kind == RasterKind::Png) {
        writePng(raster, dpi, job, out);
    } else {
        writeJpeg(raster, dpi, out.stream());
    }
}

}  // namespace kelvarion::document
