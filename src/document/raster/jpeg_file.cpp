// JPEG images through libjpeg(-turbo): greyscale or colour, decoded
// straight into RGBA rows; written back as the file was coded (its
// quantisation tables, sampling, progression, restart interval and JFIF
// density), its EXIF, ICC, XMP and other segments kept in their order, or
// at a quality asked for.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "document/raster/exif.h"
#include "document/raster/raster_file.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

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

struct JpegWriter {
    jpeg_compress_struct info{};
    JpegError error{};
    bool created = false;
    ~JpegWriter() {
        if (created) jpeg_destroy_compress(&info);
    }
};

constexpr int kAdobe = JPEG_APP0 + 14;

// What the file was coded with, read from its header.
void readCoding(const jpeg_decompress_struct& info, JpegCoding& coding) {
    coding.jfif = info.saw_JFIF_marker != 0;
    coding.densityUnit = info.density_unit;
    coding.xDensity = info.X_density;
    coding.yDensity = info.Y_density;
    coding.components = info.num_components;
    for (int c = 0; c < std::min(info.num_components, 4); ++c) {
        coding.sampling[c] = {info.comp_info[c].h_samp_factor, info.comp_info[c].v_samp_factor};
        coding.tableOf[c] = info.comp_info[c].quant_tbl_no;
    }
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
        if (info.quant_tbl_ptrs[t] == nullptr) continue;
        coding.hasTable[t] = true;
        for (int k = 0; k < DCTSIZE2; ++k) coding.tables[t][k] = info.quant_tbl_ptrs[t]->quantval[k];
    }
    coding.progressive = info.progressive_mode != 0;
    coding.arithmetic = info.arith_code != 0;
    coding.restartInterval = info.restart_interval;
    // JFIF's APP0 and Adobe's APP14 describe the coding, which the encoder
    // writes itself; every other segment is kept.
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == kAdobe) continue;
        coding.markers.push_back({m->marker, std::string(reinterpret_cast<const char*>(m->data), m->data_length)});
    }
}

// The quality whose scaled standard luminance table is nearest the
// file's first table (as libjpeg scales it).
int estimatedQuality(const JpegCoding& coding) {
    static const unsigned kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                            14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                            18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const int table = coding.tableOf[0];
    if (!coding.hasTable[table]) return 75;
    double sum = 0, standard = 0;
    for (int k = 0; k < 64; ++k) {
        sum += coding.tables[table][k];
        standard += kLuminance[k];
    }
    const double scale = 100 * sum / standard;
    const double quality = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
    return static_cast<int>(std::clamp(std::lround(quality), 1L, 100L));
}

}  // namespace

RasterImage readJpeg(const InputDocument& input, StampOutcome& outcome) {
    JpegReader reader;
    jpeg_decompress_struct& info = reader.info;
    info.err = jpeg_std_error(&reader.error.manager);
    reader.error.manager.error_exit = jpegFailed;
    reader.error.manager.emit_message = jpegMessage;
    RasterImage image;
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
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    for (int n = 1; n < 16; ++n) jpeg_save_markers(&info, JPEG_APP0 + n, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        badDocument(input.name() + " is a CMYK JPEG image; only greyscale and RGB images can be stamped");
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&info);
    checkImageSize(input, info.output_width, info.output_height);
    readCoding(info, image.jpeg);
    image.format = {grey ? PixelFormat::Colour::Grey : PixelFormat::Colour::Rgb, 8};
    // The resolution: JFIF's density, else EXIF's; EXIF's orientation.
    ExifFacts exif;
    for (const JpegMarker& m : image.jpeg.markers) {
        if (m.code == JPEG_APP0 + 1 && m.data.compare(0, 6, std::string("Exif\0\0", 6)) == 0) {
            exif = readExifSegment(reinterpret_cast<const uint8_t*>(m.data.data()), m.data.size());
            break;
        }
    }
    image.orientation = exif.orientation;
    const double perInch = info.density_unit == 2 ? 2.54 : 1;
    if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2) && info.X_density > 0 &&
        info.Y_density > 0) {
        image.dpiX = info.X_density * perInch;
        image.dpiY = info.Y_density * perInch;
    } else {
        image.dpiX = exif.dpiX;
        image.dpiY = exif.dpiY;
    }
    // A progressive or multi-scan image is held whole by libjpeg too, as
    // coefficients, at up to 6 bytes a pixel: within the same bound, past
    // which libjpeg fails (it has no backing store) rather than allocate.
    info.mem->max_memory_to_use = static_cast<long>(kMaxRasterBytes);
    jpeg_start_decompress(&info);
    Raster& raster = image.raster;
    raster.width = static_cast<int32_t>(info.output_width);
    raster.height = static_cast<int32_t>(info.output_height);
    raster.allocate();
    if (grey) row.resize(static_cast<std::size_t>(raster.width));
    while (info.output_scanline < info.output_height) {
        uint8_t* out = raster.row(static_cast<int32_t>(info.output_scanline));
        JSAMPROW rows[1] = {grey ? row.data() : out};
        jpeg_read_scanlines(&info, rows, 1);
        if (!grey) continue;
        for (int32_t x = 0; x < raster.width; ++x) {
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = row[x];
            out[4 * x + 3] = 0xFF;
        }
    }
    jpeg_finish_decompress(&info);
    if (reader.error.manager.num_warnings != 0) {
        outcome.notice(KELVARION_NOTICE_READER_WARNING, input.name() + ": " + reader.error.warning);
    }
    return image;
}

void writeJpeg(const RasterImage& image, const RasterOutput& output, OutputDocument& out) {
    JpegWriter writer;
    jpeg_compress_struct& info = writer.info;
    info.err = jpeg_std_error(&writer.error.manager);
    writer.error.manager.error_exit = jpegFailed;
    const Raster& raster = image.raster;
    const bool grey = output.format.grey();
    std::vector<uint8_t> row(grey ? static_cast<std::size_t>(raster.width) : 0);
    if (setjmp(writer.error.jump)) {
        stampFailure(KELVARION_ERROR_IO, std::string("output: cannot write the JPEG image: ") + writer.error.message);
    }
    jpeg_create_compress(&info);
    writer.created = true;
    jpeg_stdio_dest(&info, out.stream());
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = grey ? 1 : 4;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    jpeg_set_defaults(&info);
    const JpegCoding& coding = image.jpeg;
    // The file's own tables and sampling while it keeps its components; a
    // greyscale file that takes a colour seal is coded at the quality its
    // table had, its colour not subsampled.
    const bool sameComponents = info.num_components == coding.components;
    if (output.quality > 0 || !sameComponents) {
        jpeg_set_quality(&info, output.quality > 0 ? output.quality : estimatedQuality(coding), TRUE);
    } else {
        for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
            if (coding.hasTable[t]) jpeg_add_quant_table(&info, t, coding.tables[t].data(), 100, FALSE);
        }
        for (int c = 0; c < info.num_components; ++c) info.comp_info[c].quant_tbl_no = coding.tableOf[c];
    }
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = sameComponents ? coding.sampling[c][0] : 1;
        info.comp_info[c].v_samp_factor = sameComponents ? coding.sampling[c][1] : 1;
    }
    if (coding.progressive) jpeg_simple_progression(&info);
    info.arith_code = coding.arithmetic ? TRUE : FALSE;
    info.restart_interval = coding.restartInterval;
    // The density as the file recorded it (none where it had no JFIF
    // header), or the one the stamp was given.
    info.write_JFIF_header = coding.jfif || output.newDensity ? TRUE : FALSE;
    info.density_unit = coding.densityUnit;
    info.X_density = coding.xDensity;
    info.Y_density = coding.yDensity;
    if (output.newDensity) {
        info.density_unit = 1;
        info.X_density = info.Y_density = static_cast<UINT16>(std::clamp(std::lround(output.dpi), 1L, 65535L));
    }
    jpeg_start_compress(&info, TRUE);
    for (const JpegMarker& m : coding.markers) {
        jpeg_write_marker(&info, m.code, reinterpret_cast<const JOCTET*>(m.data.data()),
                          static_cast<unsigned>(m.data.size()));
    }
    while (info.next_scanline < info.image_height) {
        const uint8_t* in = raster.row(static_cast<int32_t>(info.next_scanline));
        JSAMPROW rows[1] = {const_cast<uint8_t*>(in)};
        if (grey) {
            for (int32_t x = 0; x < raster.width; ++x) row[x] = in[4 * x];
            rows[0] = row.data();
        }
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
}

}  // namespace kelvarion::document
