/*
 * Puts a drawn seal onto a PNG or JPEG image and writes the result in the same format. The first
 * bytes of a file pick the format; the matching reader then decodes the whole image into one 8-bit
 * RGBA raster, which the blending changes in place and the matching writer encodes again. The
 * resolution found by the reader, or the one given by the caller, ties millimetres to pixels for
 * both the position and the size of the ink. The libraries report errors by long jumps, which each
 * reader or writer turns into exceptions within its own frame.
 */
#include "image_stamp.h"

#include <png.h>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli_error.h"
#include "output_file.h"
#include "png_writer.h"
#include "seal_description.h"

namespace kelvarion::cli {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rows are packed, width * 4 bytes apart with no padding, in the order red, green, blue, alpha.
// The readers set width and height before calling allocate(), as both the buffer size and the row
// addresses come from them.
struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    // Top row first. Not filled when allocated: the decoders write every
    // pixel, and a file whose data ends early fails having touched only
    // the rows it reached, however large an image its header declares.
    std::unique_ptr<uint8_t[]> rgba;
    double dpi = 0;  // 0: the file records none

    void allocate() { rgba = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(width) * height * 4); }
    uint8_t* row(int32_t y) { return rgba.get() + static_cast<std::size_t>(y) * width * 4; }
    const uint8_t* row(int32_t y) const { return rgba.get() + static_cast<std::size_t>(y) * width * 4; }
};

// The image is held whole, as 8-bit RGBA: the size its header declares is
// checked before anything is allocated or decoded.
void checkImageSize(const std::string& path, uint64_t width, uint64_t height) {
    // The product cannot wrap: a PNG side is at most 2^31 - 1, so the byte count stays below 2^64.
    // Passing this check also means that either side of a non-empty image fits the int32_t fields
    // of Raster.
    if (width * height * 4 > kMaxImageBytes) {
        throw UsageError(inQuotes(path) + " is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, too large to stamp (at most " + std::to_string(kMaxImageBytes / 4) +
                         " pixels: 1 GiB as RGBA)");
    }
}

// Owns the input handle, so that it is closed on a normal return and when a reader throws. The
// constructor throws if the open fails, so the destructor never sees a null handle.
class File {
public:
    File(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {
        if (file_ == nullptr) throw OperationError("cannot read " + inQuotes(path) + ": " + std::strerror(errno));
    }
    ~File() { std::fclose(file_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

// --- PNG --------------------------------------------------------------

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Also runs when creating either struct failed: libpng accepts the null pointers left in that
    // case.
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The callbacks reach this through libpng's error pointer, so it has to outlive the read struct.
// readPngFile declares it before the PngReader, which is therefore destroyed first.
struct PngMessages {
    std::string error;
    std::string warning;  // the first, if any
};

// libpng requires that an error handler does not return. The text is copied before the jump
// because it may lie in a buffer of a libpng frame that the jump abandons.
void pngFailed(png_structp png, png_const_charp message) {
    static_cast<PngMessages*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

// libpng's warnings, which it would print itself: the first is passed on.
void pngWarned(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    if (messages->warning.empty()) messages->warning = message;
}

// The objects with destructors are declared before setjmp, so a jump back from libpng skips none
// of them. A new local that owns something belongs up there too.
Raster readPngFile(const std::string& path) {
    File file(path, "rb");
    PngMessages messages;
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, pngFailed, pngWarned);
    if (reader.png == nullptr) throw std::bad_alloc();
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr) throw std::bad_alloc();
    Raster raster;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(reader.png))) {
        throw UsageError(inQuotes(path) + " is not a PNG image that can be read: " + messages.error);
    }
    png_init_io(reader.png, file.get());
    png_read_info(reader.png, reader.info);
    // Must stay ahead of allocate() and of the row reads: up to here only the header chunks before
    // the pixel data have been read.
    checkImageSize(path, png_get_image_width(reader.png, reader.info), png_get_image_height(reader.png, reader.info));
    // Every kind of PNG becomes 8-bit RGBA.
    png_set_expand(reader.png);
    // Samples of 16 bits lose their low byte here, so a 16-bit PNG is stamped and written back
    // with 8 bits a sample.
    png_set_strip_16(reader.png);
    png_set_gray_to_rgb(reader.png);
    // Adds an opaque alpha only to images without one. Palette or tRNS transparency has already
    // become real alpha through png_set_expand, and is kept.
    png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(reader.png);
    // Applies the transformations requested above to the row layout. They have to be set before
    // this call, and rows are 4 bytes a pixel only after it.
    png_read_update_info(reader.png, reader.info);
    raster.width = static_cast<int32_t>(png_get_image_width(reader.png, reader.info));
    raster.height = static_cast<int32_t>(png_get_image_height(reader.png, reader.info));
    png_uint_32 xr = 0, yr = 0;
    int unit = 0;
    // pHYs counts pixels per metre, and a metre is 1 / 0.0254 inches: 11811 gives 299.9994 dpi.
    // With an unknown unit the chunk gives only an aspect ratio, so dpi stays 0.
    if (png_get_pHYs(reader.png, reader.info, &xr, &yr, &unit) != 0 && unit == PNG_RESOLUTION_METER && xr > 0) {
        raster.dpi = xr * 0.0254;
    }
    raster.allocate();
    rows.resize(static_cast<std::size_t>(raster.height));
    for (int32_t y = 0; y < raster.height; ++y) rows[y] = raster.row(y);
    // Takes pointers to all rows at once because an interlaced image is filled in over several
    // passes across the whole raster.
    png_read_image(reader.png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixel data is still reported as
    // unreadable.
    png_read_end(reader.png, nullptr);
    if (!messages.warning.empty()) warn(inQuotes(path) + ": " + messages.warning);
    return raster;
}

// --- JPEG -------------------------------------------------------------

struct JpegError {
    // Has to stay the first member: the callbacks get a pointer to this manager and cast it back
    // to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];  // the first warning, if any
};

// Replaces libjpeg's error_exit, which would end the process. It must not return either; the
// message is formatted first, while the state it describes is still there.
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
    // Keeps the count that libjpeg's own handler would keep; readJpegFile looks at it at the end
    // to decide whether there is a warning to pass on.
    if (info->err->num_warnings++ == 0) (*info->err->format_message)(info, error->warning);
}

Raster readJpegFile(const std::string& path) {
    File file(path, "rb");
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.emit_message = jpegMessage;
    Raster raster;
    std::vector<uint8_t> row;
    // Errors raised by libjpeg arrive here. The decompressor has no owning wrapper, so each way
    // out of this function, this one included, destroys it by hand.
    if (setjmp(error.jump)) {
        const bool tooLarge = error.manager.msg_code == JERR_NO_BACKING_STORE;
        jpeg_destroy_decompress(&info);
        if (tooLarge) {
            throw UsageError(inQuotes(path) + " is too large to stamp: decoding it needs more than 1 GiB");
        }
        throw UsageError(inQuotes(path) + " is not a JPEG image that can be read: " + error.message);
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    // libjpeg can turn greyscale and YCbCr into RGB but not the four-channel kinds, so these are
    // refused before decoding starts.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        throw UsageError(inQuotes(path) + " is a CMYK JPEG image; only greyscale and RGB images can be stamped");
    }
    info.out_color_space = JCS_RGB;
    // Works out the output size without starting the decoder, so that it can be checked before the
    // large allocations.
    jpeg_calc_output_dimensions(&info);
    try {
        checkImageSize(path, info.output_width, info.output_height);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    // A progressive or multi-scan image is held whole by libjpeg too, as
    // coefficients, at up to 6 bytes a pixel: within the same bound, past
    // which libjpeg fails (it has no backing store) rather than allocate.
    info.mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);
    jpeg_start_decompress(&info);
    raster.width = static_cast<int32_t>(info.output_width);
    raster.height = static_cast<int32_t>(info.output_height);
    // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre gives 299.72 dpi.
    // Unit 0 gives only an aspect ratio and leaves dpi at 0.
    if (info.saw_JFIF_marker && info.X_density > 0) {
        if (info.density_unit == 1) raster.dpi = info.X_density;
        if (info.density_unit == 2) raster.dpi = info.X_density * 2.54;
    }
    raster.allocate();
    row.resize(static_cast<std::size_t>(raster.width) * 3);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which advances output_scanline.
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
    jpeg_destroy_decompress(&info);
    if (error.manager.num_warnings != 0) warn(inQuotes(path) + ": " + error.warning);
    return raster;
}

// Alpha is dropped. Nothing is lost by that, since a raster read from a JPEG is opaque and
// blending over an opaque pixel leaves it opaque.
void writeJpegFile(const Raster& raster, uint32_t dpi, std::FILE* file) {
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    std::vector<uint8_t> row(static_cast<std::size_t>(raster.width) * 3);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        throw OperationError(std::string("cannot write the JPEG image: ") + error.message);
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Has to come before the quality and density settings below, which it would otherwise reset.
    // It relies on the component count and colour space set above.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    info.write_JFIF_header = TRUE;
    info.density_unit = 1;
    // JFIF stores the density in 16 bits and does not allow 0, hence the limits.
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
    jpeg_destroy_compress(&info);
}

// --- Blending ---------------------------------------------------------

// The ink at a point of the ink image (pixel centres at x + 0.5),
// bilinear, 0 outside it.
double inkAt(const InkImage& ink, double x, double y) {
    // Moves from pixel edges to pixel centres. At x = 2.25, fx is 1.75, so x0 is 1 and tx is 0.75:
    // a quarter of pixel 1 and three quarters of pixel 2.
    const double fx = x - 0.5, fy = y - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](double px, double py) -> double {
        // Tested as doubles, before the casts, so that -0.5 or -1 is not truncated into the image.
        // Neighbours outside count as no ink, which makes the edges of the ink fade out smoothly.
        if (px < 0 || py < 0 || px >= ink.width || py >= ink.height) return 0;
        return ink.ink(static_cast<int32_t>(px), static_cast<int32_t>(py));
    };
    return (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
           (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
}

// Walks over raster pixels and looks up the ink for each, rather than the reverse, so that turning
// or scaling leaves no holes. cx and cy are raster pixels; inkPerPixel is the number of ink pixels
// to one raster pixel.
void blend(Raster& raster, const InkImage& ink, double inkPerPixel, double cx, double cy, double degrees,
           double opacity) {
    const double angle = degrees * kPi / 180;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    // The lowest byte is red, matching the byte order of the raster: 0x0000FF is pure red.
    const double colour[3] = {(ink.colour & 0xFF) / 255.0, ((ink.colour >> 8) & 0xFF) / 255.0,
                              ((ink.colour >> 16) & 0xFF) / 255.0};
    // The turned ink image's box on the raster.
    const double w = ink.width / inkPerPixel, h = ink.height / inkPerPixel;
    // Half the box, plus two pixels for the soft edge of the interpolation and for rounding.
    const double bw = turnedWidth(w, h, degrees) / 2 + 2, bh = turnedHeight(w, h, degrees) / 2 + 2;
    // The box is cut to the raster, so a seal that overhangs an edge is clipped there and the row
    // addresses stay within the buffer.
    const auto left = static_cast<int32_t>(std::max(0.0, std::floor(cx - bw)));
    const auto right = static_cast<int32_t>(std::min<double>(raster.width, std::ceil(cx + bw)));
    const auto top = static_cast<int32_t>(std::max(0.0, std::floor(cy - bh)));
    const auto bottom = static_cast<int32_t>(std::min<double>(raster.height, std::ceil(cy + bh)));
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            // Turned back (counter-clockwise as seen, y down) into the ink image.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // At 90 degrees and one ink pixel per raster pixel, a point 10 pixels right of the
            // centre gives u at the middle and v 10 below it: the seal's bottom faces right.
            const double u = (dx * cosA - dy * sinA) * inkPerPixel + ink.width / 2.0;
            const double v = (dx * sinA + dy * cosA) * inkPerPixel + ink.height / 2.0;
            const double a = opacity * inkAt(ink, u, v) / 255.0;
            // Leaves pixels without ink exactly as they were, and guarantees ao > 0 for the
            // division below.
            if (a <= 0) continue;
            uint8_t* p = raster.row(y) + static_cast<std::size_t>(x) * 4;
            // Multiply over the backdrop, composited with the backdrop's alpha.
            const double ab = p[3] / 255.0;
            const double ao = a + ab * (1 - a);
            for (int c = 0; c < 3; ++c) {
                const double b = p[c] / 255.0;
                // Premultiplied sum of ink over bare background, ink multiplied with the backdrop,
                // and backdrop left showing. Red ink at a = 0.5 on opaque white gives red 1 and
                // green 0.5, stored as 255 and 128; black stays black. On a fully transparent
                // pixel the result is the plain ink colour with alpha a.
                const double co = a * (1 - ab) * colour[c] + a * ab * b * colour[c] + (1 - a) * ab * b;
                p[c] = static_cast<uint8_t>(std::lround(std::clamp(co / ao, 0.0, 1.0) * 255));
            }
            p[3] = static_cast<uint8_t>(std::lround(ao * 255));
        }
    }
}

}  // namespace

// The lengths are tested first because a short file may give fewer bytes than a signature has.
// When the result is false, kind is left unchanged.
bool rasterKindOf(const std::string& head, RasterKind& kind) {
    if (head.size() >= 8 && std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        kind = RasterKind::Png;
        return true;
    }
    if (head.size() >= 3 && std::memcmp(head.data(), "\xff\xd8\xff", 3) == 0) {
        kind = RasterKind::Jpeg;
        return true;
    }
    return false;
}

void stampImage(const ImageStamp& stamp) {
    Raster raster = stamp.kind == RasterKind::Png ? readPngFile(stamp.input) : readJpegFile(stamp.input);
    const double dpi = stamp.dpi > 0 ? stamp.dpi : raster.dpi;
    // Written as a negation so that NaN is refused as well as 0.
    if (!(dpi > 0)) {
        throw UsageError(inQuotes(stamp.input) + " records no resolution: give --dpi (the image's dots per inch)");
    }
    const double pixelsPerMm = dpi / 25.4;
    const SeenPoint centre = sealCentre(stamp.placement, raster.width, raster.height, pixelsPerMm, 0);
    // Only the centre has to lie on the image, its edges included; the rest of the seal may
    // overhang.
    if (centre.x < 0 || centre.y < 0 || centre.x > raster.width || centre.y > raster.height) {
        throw UsageError("the seal's centre falls off the image (" + formatNumber(raster.width / pixelsPerMm) + " x " +
                         formatNumber(raster.height / pixelsPerMm) + " mm at " + formatNumber(dpi) +
                         " dpi): check --corner, --x and --y");
    }
    // The seal drawn at the image's resolution, so that it keeps its size.
    const auto inkDpi = static_cast<uint32_t>(std::clamp(std::lround(dpi), 1L, static_cast<long>(kMaxDpi)));
    const InkImage ink = stamp.draw(inkDpi);
    // The ratio makes up for the rounding and limiting of the ink's resolution. Ink at 300 dpi on
    // an image of 299.72 dpi gives about 1.0009 ink pixels per raster pixel, which keeps the size
    // in millimetres.
    blend(raster, ink, ink.dpi / dpi, centre.x, centre.y, stamp.placement.rotation, stamp.placement.opacity);

    // Opened only once the input has been read and closed and the checks above have passed, so a
    // refused image never gets this far.
    OutputFile file(stamp.output);
    // The resolution used for placing the seal is also the one recorded, so a value given by the
    // caller replaces the one in the input.
    const auto recorded = static_cast<uint32_t>(std::lround(dpi));
    if (stamp.kind == RasterKind::Png) {
        writePng(file.stream(), raster.width, raster.height, recorded, [&](int32_t y, uint8_t* rgba) {
            std::memcpy(rgba, raster.row(y), static_cast<std::size_t>(raster.width) * 4);
        });
    } else {
        // The whole image is encoded anew, so pixels away from the seal can change slightly too.
        writeJpegFile(raster, recorded, file.stream());
    }
    // Reached only if the writer returned; an exception from it passes this call by.
    file.commit();
}

}  // namespace kelvarion::cli
