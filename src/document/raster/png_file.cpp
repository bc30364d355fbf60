// PNG images through libpng: every colour type and depth decoded into RGBA
// rows of 8 bits, or 16 for a 16-bit file; written back in the format
// chosen for it (pixel_format.h), with the file's other chunks kept where
// they stood: colour space (iCCP, sRGB, gAMA, cHRM), text, EXIF, XMP,
// resolution and every chunk safe to copy.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "document/raster/exif.h"
#include "document/raster/raster_file.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

using Colour = PixelFormat::Colour;

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // libpng takes null pointers here, so this also serves when creation stopped halfway. It runs
    // when an exception leaves the reading function too.
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Handed to libpng as its error pointer. It is declared before the reader or writer in both
// functions, so that it is destroyed after the libpng structures that point to it.
struct PngMessages {
    std::string error;
    std::string warning;  // the first, if any
};

void pngFailed(png_structp png, png_const_charp message) {
    // libpng does not allow its error handler to return. The text is stored first, because the
    // code at the setjmp reads it once the jump has unwound the libpng calls.
    static_cast<PngMessages*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

// libpng's warnings, which it would print itself: the first is passed on.
void pngWarned(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    if (messages->warning.empty()) messages->warning = message;
}

// Chunks that describe the pixels as they are stored: kept only while the
// format is.
bool boundToFormat(const std::string& type) {
    // Their contents depend on colour type and depth: a bKGD is an index in a palette file but
    // three samples in an RGB one, so after a change of format the same bytes would mean something
    // else.
    return type == "tRNS" || type == "bKGD" || type == "sBIT" || type == "hIST";
}

// Chunks not safe to copy (their name's fourth letter upper case) that
// stay true of a stamped image: colour space, time, scale and offsets.
bool knownUnsafe(const std::string& type) {
    // The last four are bound to the format as well. They are collected here regardless, and
    // writePng drops them if the format changes.
    static const char* const known[] = {"gAMA", "cHRM", "sRGB", "iCCP", "cICP", "mDCV", "cLLI",
                                        "tIME", "sCAL", "pCAL", "tRNS", "bKGD", "sBIT", "hIST"};
    for (const char* k : known) {
        if (type == k) return true;
    }
    return false;
}

// The file's ancillary chunks that a stamped image keeps, in order, read
// from the bytes as they are (libpng would interpret or drop them).
std::vector<PngChunk> keptChunks(const InputDocument& input) {
    std::vector<PngChunk> chunks;
    PngChunk::Place place = PngChunk::Place::BeforePalette;
    // Starts after the 8-byte signature. A chunk is 4 bytes of length, 4 of type, its data and a
    // 4-byte CRC, hence the 12: an IHDR of 13 bytes at 8 puts the next chunk at 33. A tail too
    // short for an empty chunk ends the walk.
    for (long long at = 8; at + 12 <= input.size();) {
        const std::string head = input.read(at, 8);
        if (head.size() < 8) break;
        const auto* b = reinterpret_cast<const uint8_t*>(head.data());
        const uint32_t length = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        const std::string type = head.substr(4, 4);
        if (type == "IEND" || length > 0x7FFFFFFFu) break;
        // In a file without a PLTE, everything ahead of the data stays BeforePalette, so it still
        // goes before the palette if the stamped image gains one.
        if (type == "PLTE") place = PngChunk::Place::BeforeData;
        if (type == "IDAT") place = PngChunk::Place::AfterData;
        // Bit 0x20 is what makes an ASCII letter lower case. In "tEXt" both tested letters have
        // it, so it is kept; "gAMA" fails the second test and is kept by name; "acTL" fails it
        // too, is not in the list and is dropped.
        const bool ancillary = (type[0] & 0x20) != 0, safe = (type[3] & 0x20) != 0;
        if (ancillary && (safe || knownUnsafe(type))) chunks.push_back({type, input.read(at + 8, length), place});
        at += 12 + static_cast<long long>(length);
    }
    return chunks;
}

// Samples a pixel takes in a row to be written, not in the raster, which has four throughout. A
// palette pixel is a single index.
int channelsOf(const PixelFormat& format) {
    switch (format.colour) {
        case Colour::Rgba: return 4;
        case Colour::Rgb: return 3;
        case Colour::GreyAlpha: return 2;
        default: return 1;
    }
}

}  // namespace

RasterImage readPng(const InputDocument& input, StampOutcome& outcome) {
    PngMessages messages;
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, pngFailed, pngWarned);
    if (reader.png == nullptr) throw std::bad_alloc();
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr) throw std::bad_alloc();
    RasterImage image;
    std::vector<png_bytep> rows;
    // libpng's errors land here by a jump that runs no destructors, so the image and the row
    // pointers are declared above it, where leaving the function still frees them.
    if (setjmp(png_jmpbuf(reader.png))) {
        badDocument(input.name() + " is not a PNG image that can be read: " + messages.error);
    }
    // libpng reads from the stream's current position and expects to find the signature there.
    input.rewind();
    png_init_io(reader.png, input.stream());
    png_read_info(reader.png, reader.info);
    const int depth = png_get_bit_depth(reader.png, reader.info);
    const int type = png_get_color_type(reader.png, reader.info);
    // Checked from the header, before any pixel memory is allocated: four samples of two bytes for
    // a 16-bit file, of one byte otherwise.
    checkImageSize(input, png_get_image_width(reader.png, reader.info), png_get_image_height(reader.png, reader.info),
                   depth == 16 ? 8 : 4);
    // Taken before the conversions below are applied, since afterwards libpng would report RGBA.
    // chooseFormat compares against this to see whether the file's own format can stay.
    switch (type) {
        case PNG_COLOR_TYPE_GRAY: image.format = {Colour::Grey, static_cast<uint8_t>(depth)}; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: image.format = {Colour::GreyAlpha, static_cast<uint8_t>(depth)}; break;
        case PNG_COLOR_TYPE_PALETTE: image.format = {Colour::Palette, static_cast<uint8_t>(depth)}; break;
        case PNG_COLOR_TYPE_RGB: image.format = {Colour::Rgb, static_cast<uint8_t>(depth)}; break;
        default: image.format = {Colour::Rgba, static_cast<uint8_t>(depth)}; break;
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(reader.png, reader.info, &entries, &count);
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_get_tRNS(reader.png, reader.info, &alphas, &alphaCount, nullptr);
        // A palette's tRNS may be shorter than the palette, the remaining entries being opaque:
        // with 4 entries and 1 alpha byte, entries 1 to 3 get 0xFF. Without a tRNS the count stays
        // 0 and all are opaque. Order and duplicates are preserved.
        for (int i = 0; i < count; ++i) {
            image.palette.push_back({entries[i].red, entries[i].green, entries[i].blue,
                                     i < alphaCount ? alphas[i] : uint8_t{0xFF}});
        }
    }
    image.interlaced = png_get_interlace_type(reader.png, reader.info) != PNG_INTERLACE_NONE;
    // Outside a palette, tRNS names one colour as transparent. Its pixels expand to alpha 0 and so
    // are not among the opaque grey levels chooseFormat lists; this flag stops it from building a
    // palette that would lack them.
    image.colourKey = type != PNG_COLOR_TYPE_PALETTE && png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0;
    // Every kind of PNG becomes RGBA of 8 bits, or 16 (in the machine's
    // order) for a 16-bit one.
    png_set_expand(reader.png);
    png_set_gray_to_rgb(reader.png);
    png_set_add_alpha(reader.png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    if (depth == 16) png_set_swap(reader.png);
    // Has to be requested before png_read_update_info, so that png_read_image can merge the passes
    // of an interlaced file into whole rows.
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    Raster& raster = image.raster;
    raster.width = static_cast<int32_t>(png_get_image_width(reader.png, reader.info));
    raster.height = static_cast<int32_t>(png_get_image_height(reader.png, reader.info));
    raster.bits = depth == 16 ? 16 : 8;
    png_uint_32 xr = 0, yr = 0;
    int unit = 0;
    // With no unit given, pHYs tells only the pixel's shape, so it is ignored and the resolution
    // is left to EXIF. Per metre to per inch: 11811 * 0.0254 is 299.9994 dpi.
    if (png_get_pHYs(reader.png, reader.info, &xr, &yr, &unit) != 0 && unit == PNG_RESOLUTION_METER && xr > 0 &&
        yr > 0) {
        image.dpiX = xr * 0.0254;
        image.dpiY = yr * 0.0254;
    }
    raster.allocate();
    rows.resize(static_cast<std::size_t>(raster.height));
    // The pointers are into the raster's own memory, so they can be taken only once it is
    // allocated. libpng wants them all at once because an interlaced image revisits its rows.
    for (int32_t y = 0; y < raster.height; ++y) rows[y] = raster.row(y);
    png_read_image(reader.png, rows.data());
    png_read_end(reader.png, nullptr);
    if (!messages.warning.empty()) {
        outcome.notice(KELVARION_NOTICE_READER_WARNING, input.name() + ": " + messages.warning);
    }
    // A second pass over the file by offset, made once libpng has accepted it; it also finds the
    // chunks after the image data, which png_read_end was given no info structure to store.
    image.pngChunks = keptChunks(input);
    for (const PngChunk& chunk : image.pngChunks) {
        if (chunk.type != "eXIf") continue;
        const ExifFacts exif = readExif(reinterpret_cast<const uint8_t*>(chunk.data.data()), chunk.data.size());
        image.orientation = exif.orientation;
        // The file's pHYs comes before the EXIF resolution, while orientation comes from EXIF
        // alone.
        if (!(image.dpiX > 0)) {
            image.dpiX = exif.dpiX;
            image.dpiY = exif.dpiY;
        }
    }
    return image;
}

// Expects the output chosen by chooseFormat for this same raster: 16 bits a sample exactly when
// the raster has 16, and for a palette format, a palette holding every colour in the raster. The
// chunks and palette are prepared first, then libpng is set up, and the rows are converted one at
// a time.
void writePng(const RasterImage& image, const RasterOutput& output, OutputDocument& out) {
    PngMessages messages;
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, pngFailed, pngWarned);
    if (writer.png == nullptr) throw std::bad_alloc();
    writer.info = png_create_info_struct(writer.png);
    if (writer.info == nullptr) throw std::bad_alloc();
    const Raster& raster = image.raster;
    const PixelFormat format = output.format;
    const bool sixteen = format.bits == 16;
    // A row as libpng takes it: a byte a sample below 8 bits (it packs).
    std::vector<uint8_t> row(static_cast<std::size_t>(raster.width) * channelsOf(format) * (sixteen ? 2 : 1));
    std::unordered_map<uint32_t, uint8_t> indexOf;
    std::vector<png_color> entries;
    std::vector<png_byte> alphas;
    for (std::size_t i = 0; i < output.palette.size(); ++i) {
        const Rgba8& c = output.palette[i];
        // emplace keeps the first of equal entries: if 3 and 7 are the same colour, its pixels are
        // written as 3. Both entries stay in the palette, so later indices do not shift.
        indexOf.emplace(static_cast<uint32_t>(c[0]) << 24 | c[1] << 16 | c[2] << 8 | c[3], static_cast<uint8_t>(i));
        entries.push_back({c[0], c[1], c[2]});
        alphas.push_back(c[3]);
    }
    while (!alphas.empty() && alphas.back() == 0xFF) alphas.pop_back();
    // Comparing sizes is enough for palettes, because chooseFormat puts the file's entries first
    // and in order, and adds the mark's behind them.
    const bool sameFormat = format == image.format && output.palette.size() == image.palette.size();
    std::vector<png_unknown_chunk> unknown;
    for (const PngChunk& chunk : image.pngChunks) {
        if (boundToFormat(chunk.type) && !sameFormat) continue;
        if (chunk.type == "tRNS" && format.colour == Colour::Palette) continue;  // written from the palette
        // The new density is written as a pHYs of its own below, and a PNG may hold only one.
        if (chunk.type == "pHYs" && output.newDensity) continue;
        png_unknown_chunk u{};
        // The name field has a fifth byte, left zero by the initialisation, which ends the string.
        std::memcpy(u.name, chunk.type.data(), 4);
        u.data = reinterpret_cast<png_byte*>(const_cast<char*>(chunk.data.data()));
        u.size = chunk.data.size();
        // Tells libpng where to emit the chunk: before PLTE, between PLTE and the data, or after
        // the data. Colour space chunks such as iCCP must precede PLTE.
        u.location = chunk.place == PngChunk::Place::BeforePalette ? PNG_HAVE_IHDR
                     : chunk.place == PngChunk::Place::BeforeData  ? PNG_HAVE_PLTE
                                                                   : PNG_AFTER_IDAT;
        unknown.push_back(u);
    }
    // Set only after the containers above are filled, so that a jump back here skips none of their
    // destructors.
    if (setjmp(png_jmpbuf(writer.png))) {
        stampFailure(KELVARION_ERROR_IO, "output: cannot write the PNG image: " + messages.error);
    }
    png_init_io(writer.png, out.stream());
    const int channels = channelsOf(format);
    const int type = format.colour == Colour::Grey        ? PNG_COLOR_TYPE_GRAY
                     : format.colour == Colour::GreyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA
                     : format.colour == Colour::Palette   ? PNG_COLOR_TYPE_PALETTE
                     : format.colour == Colour::Rgb       ? PNG_COLOR_TYPE_RGB
                                                          : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(raster.width),
                 static_cast<png_uint_32>(raster.height), format.bits, type,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (format.colour == Colour::Palette) {
        png_set_PLTE(writer.png, writer.info, entries.data(), static_cast<int>(entries.size()));
        // Opaque entries at the end were trimmed above, as a short tRNS implies them: alphas 0,
        // 255, 255 are written as one byte, while 255, 0, 255 need two. A wholly opaque palette
        // gets no tRNS.
        if (!alphas.empty()) png_set_tRNS(writer.png, writer.info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    if (output.newDensity) {
        // The reverse of the conversion in readPng, rounded to a whole number: 300 dpi becomes
        // 11811 and 72 dpi becomes 2835.
        const auto perMetre = static_cast<png_uint_32>(std::lround(output.dpi / 0.0254));
        png_set_pHYs(writer.png, writer.info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    // The kept chunks go out as they came, whatever their name.
    png_set_keep_unknown_chunks(writer.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    // Under the ALWAYS setting libpng also writes the chunks whose names mark them unsafe to copy,
    // such as gAMA, which it would otherwise leave out.
    if (!unknown.empty()) png_set_unknown_chunks(writer.png, writer.info, unknown.data(), static_cast<int>(unknown.size()));
    // Deflate is most of the time a stamp takes: run-length matching at
    // the fastest level, as the library's encoder writes paper; palette
    // indices unfiltered, other samples after their left neighbour's, which
    // turns even tones into runs of zeros.
    const bool large = channels * format.bits >= 24;
    png_set_compression_level(writer.png, 1);
    png_set_compression_strategy(writer.png, Z_RLE);
    png_set_filter(writer.png, PNG_FILTER_TYPE_BASE,
                   format.colour == Colour::Palette || format.bits < 8 ? PNG_FILTER_NONE
                   : large                                             ? PNG_FILTER_SUB
                                                                       : PNG_FILTER_UP);
    png_write_info(writer.png, writer.info);
    if (format.bits < 8) png_set_packing(writer.png);
    if (sixteen) png_set_swap(writer.png);
    // For an interlaced image libpng takes full rows on each pass and picks out the pixels that
    // belong to it, so the whole image is converted and passed again every time.
    const int passes = image.interlaced ? png_set_interlace_handling(writer.png) : 1;
    // The high bits of an expanded grey level are its original value: at 4 bits, 221 >> 4 gives
    // 13, and 13 * 17 is 221 again. Nothing is lost, since chooseFormat keeps a low depth only if
    // it holds the mark's greys exactly.
    const int greyShift = format.bits < 8 ? 8 - format.bits : 0;
    uint32_t lastKey = 0;
    uint8_t lastIndex = 0;
    // Needed because key 0 is a real colour, fully transparent black, and would otherwise match
    // the initial lastKey without a lookup.
    bool haveLast = false;
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < raster.height; ++y) {
            if (sixteen) {
                const auto* in = reinterpret_cast<const uint16_t*>(raster.row(y));
                auto* to = reinterpret_cast<uint16_t*>(row.data());
                for (int32_t x = 0; x < raster.width; ++x) {
                    const uint16_t* p = in + 4 * static_cast<std::size_t>(x);
                    uint16_t* q = to + static_cast<std::size_t>(x) * channels;
                    if (channels <= 2) {
                        // Red stands for the grey level, as the three colour samples are equal in
                        // a grey format. Alpha is the raster's fourth sample, whatever its place
                        // in the output.
                        q[0] = p[0];
                        if (channels == 2) q[1] = p[3];
                    } else {
                        for (int c = 0; c < channels; ++c) q[c] = p[c];
                    }
                }
            } else {
                const uint8_t* in = raster.row(y);
                for (int32_t x = 0; x < raster.width; ++x) {
                    const uint8_t* p = in + 4 * static_cast<std::size_t>(x);
                    uint8_t* q = row.data() + static_cast<std::size_t>(x) * channels;
                    switch (format.colour) {
                        case Colour::Grey: q[0] = static_cast<uint8_t>(p[0] >> greyShift); break;
                        case Colour::GreyAlpha: q[0] = p[0], q[1] = p[3]; break;
                        case Colour::Palette: {
                            // Looked up once for each run of equal pixels.
                            const uint32_t k = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
                            // A colour missing from the palette makes at() throw rather than write
                            // a wrong index. The last lookup is carried across rows and passes.
                            if (!haveLast || k != lastKey) lastIndex = indexOf.at(k), lastKey = k, haveLast = true;
                            q[0] = lastIndex;
                            break;
                        }
                        default:
                            // With three channels this leaves out the raster's alpha.
                            for (int c = 0; c < channels; ++c) q[c] = p[c];
                    }
                }
            }
            png_write_row(writer.png, row.data());
        }
    }
    // Given the info structure again so that the kept chunks placed after the image data are
    // written before IEND.
    png_write_end(writer.png, writer.info);
}

}  // namespace kelvarion::document
