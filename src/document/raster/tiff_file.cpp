/*
 * Stamps the chosen pages of a TIFF through libtiff and writes all its pages, in order, to a new
 * one. stampTiff walks the directories once: a page left alone has its strips or tiles carried
 * over still compressed, while a page to stamp is decoded to RGBA, drawn on, given an output
 * format and encoded again. Both paths follow a layout read from the input's current directory, so
 * that directory is selected first. The input is read through stdio callbacks; the output grows in
 * memory and reaches the job's output only once libtiff has closed it.
 */
#include "document/raster/tiff_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/placement.h"
#include "document/raster/image_stamp.h"
#include "document/raster/pixel_format.h"
#include "document/raster/raster_file.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

using Colour = PixelFormat::Colour;

// libtiff's messages for one file, which it would print itself: the first
// error and the first warning.
struct TiffMessages {
    // Empty means that libtiff reported no error, which stampTiff tests after closing the output.
    // Later errors are dropped.
    std::string error;
    std::string warning;
};

// Text beyond 511 characters is cut. Returning 1 tells libtiff that the message is dealt with, so
// its default handler does not print it as well.
int onTiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->error = std::string(module != nullptr ? module : "") + (module != nullptr ? ": " : "") + text;
    }
    return 1;
}

int onTiffWarning(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages->warning.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->warning = text;
    }
    return 1;
}

// libtiff reads and writes the job's streams.
std::FILE* fileOf(thandle_t handle) { return static_cast<std::FILE*>(handle); }
// A short count is all libtiff learns of the end of the file or of a failed read; the two are not
// told apart here.
tmsize_t readFile(thandle_t h, void* data, tmsize_t size) {
    return static_cast<tmsize_t>(std::fread(data, 1, static_cast<std::size_t>(size), fileOf(h)));
}
tmsize_t writeFile(thandle_t h, void* data, tmsize_t size) {
    return static_cast<tmsize_t>(std::fwrite(data, 1, static_cast<std::size_t>(size), fileOf(h)));
}
// libtiff expects the new position counted from the start, or -1 for a failed seek.
toff_t seekFile(thandle_t h, toff_t offset, int whence) {
    if (fseeko(fileOf(h), static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(fileOf(h)));
}
int closeFile(thandle_t) { return 0; }  // the job's streams are closed by their owners
// Measured by seeking to the end; the position is put back so that asking for the size does not
// move the next read.
toff_t sizeOfFile(thandle_t h) {
    const off_t at = ftello(fileOf(h));
    fseeko(fileOf(h), 0, SEEK_END);
    const off_t end = ftello(fileOf(h));
    fseeko(fileOf(h), at, SEEK_SET);
    return static_cast<toff_t>(end);
}
// Returning 0 says that no mapping is to be had, so libtiff uses the read and seek callbacks and
// unmapFile has nothing to release.
int mapFile(thandle_t, void**, toff_t*) { return 0; }
void unmapFile(thandle_t, void*, toff_t) {}

// The output is built in memory, where libtiff reads back what it wrote
// (linking each page to the next), and written out whole.
struct MemoryFile {
    std::string bytes;
    // May lie beyond the end of `bytes`: a read there gives 0 bytes, and a write fills the gap
    // with zeros.
    std::size_t at = 0;
};
MemoryFile& memoryOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }
tmsize_t readMemory(thandle_t h, void* data, tmsize_t size) {
    MemoryFile& m = memoryOf(h);
    // Cut to what is left: 10 bytes asked for at 95 of 100 gives 5, and a position at or past the
    // end gives 0.
    const std::size_t n = m.at >= m.bytes.size() ? 0 : std::min<std::size_t>(static_cast<std::size_t>(size), m.bytes.size() - m.at);
    std::memcpy(data, m.bytes.data() + m.at, n);
    m.at += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t writeMemory(thandle_t h, void* data, tmsize_t size) {
    MemoryFile& m = memoryOf(h);
    const auto n = static_cast<std::size_t>(size);
    // The output may grow to 2 GiB. Past that 0 is returned, which libtiff takes as a failed
    // write.
    if (m.at + n > kMaxRasterBytes * 2) return 0;
    // Grows only when the write passes the end: 8 bytes at 96 of 100 make it 104, while patching a
    // page link at an earlier position leaves the size alone.
    if (m.bytes.size() < m.at + n) m.bytes.resize(m.at + n);
    std::memcpy(m.bytes.data() + m.at, data, n);
    m.at += n;
    return size;
}
toff_t seekMemory(thandle_t h, toff_t offset, int whence) {
    MemoryFile& m = memoryOf(h);
    // toff_t is unsigned, so a step backwards arrives as a huge number; the cast to int64_t gives
    // it its sign again. From 100, an offset of -8 with SEEK_CUR leads to 92.
    const auto base = static_cast<int64_t>(whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : m.bytes.size());
    const int64_t to = base + static_cast<int64_t>(offset);
    if (to < 0) return static_cast<toff_t>(-1);
    m.at = static_cast<std::size_t>(to);
    return static_cast<toff_t>(to);
}
toff_t sizeOfMemory(thandle_t h) { return memoryOf(h).bytes.size(); }

// Closes the file on every way out, exceptions included. A copy would close it twice. Closing an
// output still writes to its MemoryFile and may report messages, so both must be declared before
// the handle.
struct TiffHandle {
    TIFF* tiff = nullptr;
    ~TiffHandle() {
        if (tiff != nullptr) TIFFClose(tiff);
    }
};

// `file` loses its type on the way through libtiff: it must be a std::FILE* when `memory` is false
// and a MemoryFile* when it is true. The address of `messages` is kept by the handlers, so it must
// outlive the returned handle. Null means failure, with the reason in `messages.error`.
TIFF* openTiff(const char* name, const char* mode, thandle_t file, TiffMessages& messages, bool memory = false) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onTiffWarning, &messages);
    // A damaged count or size in the file cannot make libtiff ask for more than 1 GiB in one
    // allocation.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxRasterBytes));
    TIFF* tiff = memory ? TIFFClientOpenExt(name, mode, file, readMemory, writeMemory, seekMemory, closeFile,
                                            sizeOfMemory, mapFile, unmapFile, options)
                        : TIFFClientOpenExt(name, mode, file, readFile, writeFile, seekFile, closeFile, sizeOfFile,
                                            mapFile, unmapFile, options);
    // The options serve only the opening, so they are released whether it succeeded or not.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// How a page stores its pixels.
struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    uint16_t predictor = PREDICTOR_NONE;
    std::vector<uint16_t> extra;  // the extra samples' kinds
    bool tiled = false;

    // True for a single extra sample declared as associated or unassociated alpha. The row reader
    // is broader: it takes a single extra sample as alpha whatever its kind.
    bool alpha() const { return extra.size() == 1 && extra[0] != EXTRASAMPLE_UNSPECIFIED; }
};

// T must be the very type libtiff stores for the tag, because the pointer passes through variable
// arguments unchecked: a uint16_t for a 32-bit tag would be written past its end. `otherwise`
// counts only where libtiff has neither a value nor a default.
template <typename T>
T field(TIFF* tiff, uint32_t tag, T otherwise) {
    T value = otherwise;
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : otherwise;
}

// Describes the directory currently selected, so TIFFSetDirectory comes first.
TiffLayout layoutOf(TIFF* tiff) {
    TiffLayout l;
    l.width = field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
    l.height = field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
    l.bits = field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    l.samples = field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Without the tag, three or more samples are taken for RGB and fewer for grey with 0 as black.
    l.photometric = field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    l.planar = field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    l.compression = field<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    l.sampleFormat = field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    l.orientation = field<uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    l.predictor = field<uint16_t>(tiff, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    // Copied, because the array belongs to libtiff and does not outlast the directory.
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1) l.extra.assign(kinds, kinds + count);
    l.tiled = TIFFIsTiled(tiff) != 0;
    return l;
}

bool oneOf(uint16_t value, std::initializer_list<uint16_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A layout whose rows libtiff hands over as they are stored: strips of
// grey, palette or RGB samples of whole bytes or packed bits, one plane.
bool readRowByRow(const TiffLayout& l) {
    // Separate planes matter only with more than one sample. JPEG pages go to the RGBA reader
    // whatever their photometric.
    if (l.tiled || (l.planar != PLANARCONFIG_CONTIG && l.samples > 1) || l.sampleFormat != SAMPLEFORMAT_UINT ||
        l.compression == COMPRESSION_JPEG || l.compression == COMPRESSION_OJPEG) {
        return false;
    }
    const bool alpha = l.extra.size() == 1;
    switch (l.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            // Grey with alpha is accepted in whole bytes only, since readPage finds the alpha of
            // an 8-bit pixel at byte 2x + 1.
            return (l.samples == 1 && oneOf(l.bits, {1, 2, 4, 8, 16})) || (l.samples == 2 && alpha && oneOf(l.bits, {8, 16}));
        case PHOTOMETRIC_PALETTE: return l.samples == 1 && oneOf(l.bits, {1, 2, 4, 8});
        case PHOTOMETRIC_RGB: return (l.samples == 3 || (l.samples == 4 && alpha)) && oneOf(l.bits, {8, 16});
        default: return false;
    }
}

// The page's resolution in dots per inch (0: none, or an aspect only).
void readResolution(TIFF* tiff, RasterImage& image) {
    float x = 0, y = 0;
    const uint16_t unit = field<uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) != 1 || TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) != 1) return;
    // Written as !(x > 0) so that a NaN is refused along with zero and negative values; the dpi
    // fields then stay 0.
    if (unit == RESUNIT_NONE || !(x > 0) || !(y > 0)) return;
    // 118.11 dots per centimetre times 2.54 is 300 dots per inch.
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
    image.dpiX = x * perInch;
    image.dpiY = y * perInch;
}

// A packed sample of `bits` at index `i` of a row, most significant first.
unsigned packed(const uint8_t* row, std::size_t i, int bits) {
    // `bits` must be 1, 2, 4 or 8, so that no sample crosses a byte. With 2 bits and i = 5, bit is
    // 10: byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const std::size_t bit = i * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// `l` must describe the current directory, and checkImageSize must have passed it. The raster
// comes back either as the file stores it, with its orientation recorded, or turned upright by
// libtiff with orientation 1.
RasterImage readPage(TIFF* tiff, const TiffLayout& l, const std::string& what, TiffMessages& messages) {
    RasterImage image;
    readResolution(tiff, image);
    Raster& raster = image.raster;
    // The size check caps both sides at 2^30, so they fit an int32_t.
    raster.width = static_cast<int32_t>(l.width);
    raster.height = static_cast<int32_t>(l.height);
    auto unreadable = [&] { badDocument(what + " cannot be read: " + messages.error); };
    if (!readRowByRow(l)) {
        // Any other layout through libtiff's RGBA reader, which shows the
        // page upright (its orientation applied) in 8 bits a sample.
        if (l.orientation > ORIENTATION_BOTLEFT) {
            // Orientations 5 to 8 exchange rows and columns, which the reader's flipping cannot
            // undo. With 1 to 4 the width, the height and the two resolutions keep their axes.
            badDocument(what + " is stored turned (orientation " + std::to_string(l.orientation) +
                        ") in a layout that can be stamped only upright");
        }
        // This is the format of the decoded pixels, not of the file, and it is what stampTiff
        // later compares the output format with.
        image.format = {l.alpha() ? Colour::Rgba : Colour::Rgb, 8};
        raster.allocate();
        if (TIFFReadRGBAImageOriented(tiff, l.width, l.height, reinterpret_cast<uint32_t*>(raster.data.get()),
                                      ORIENTATION_TOPLEFT, 0) != 1) {
            unreadable();
        }
        return image;  // orientation 1, as the pixels now are
    }
    // The pixels stay in stored order here; the orientation goes to stampRaster and is written
    // back with the page.
    image.orientation = l.orientation;
    const bool grey = l.photometric != PHOTOMETRIC_PALETTE && l.photometric != PHOTOMETRIC_RGB;
    const bool alpha = l.extra.size() == 1;
    image.format.bits = static_cast<uint8_t>(l.bits);
    image.format.colour = l.photometric == PHOTOMETRIC_PALETTE ? Colour::Palette
                          : grey                               ? (alpha ? Colour::GreyAlpha : Colour::Grey)
                                                               : (alpha ? Colour::Rgba : Colour::Rgb);
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &r, &g, &b) != 1) badDocument(what + " is a palette image without one");
        // One entry for each value an index can take, 16 for 4 bits, so a masked index cannot fall
        // outside the palette.
        const std::size_t count = std::size_t{1} << l.bits;
        // Maps written with 8-bit values where 16 belong are read as such.
        bool eightBit = true;
        // One entry of 256 or more is enough to make the map a 16-bit one. There 0x8000 >> 8 gives
        // 128; in an 8-bit map the value 128 is kept, where the shift would turn it to 0.
        for (std::size_t i = 0; i < count; ++i) eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
        const int shift = eightBit ? 0 : 8;
        for (std::size_t i = 0; i < count; ++i) {
            image.palette.push_back({static_cast<uint8_t>(r[i] >> shift), static_cast<uint8_t>(g[i] >> shift),
                                     static_cast<uint8_t>(b[i] >> shift), 0xFF});
        }
    }
    raster.bits = l.bits == 16 ? 16 : 8;
    raster.allocate();
    // Sized by libtiff from the page's tags, packing included, and reused for each row.
    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    const bool white = l.photometric == PHOTOMETRIC_MINISWHITE;
    // The largest value of a packed sample: 1, 3, 15 or 255. The 16-bit branch does not use it.
    const unsigned top = (1u << std::min<int>(l.bits, 8)) - 1;
    for (uint32_t y = 0; y < l.height; ++y) {
        // Rows are asked for in ascending order, which lets libtiff go on decoding a compressed
        // strip instead of starting it again.
        if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) unreadable();
        if (raster.bits == 16) {
            // libtiff has already put 16-bit samples into the machine's order, which is also the
            // raster's, so no bytes are swapped.
            const auto* in = reinterpret_cast<const uint16_t*>(row.data());
            auto* out = reinterpret_cast<uint16_t*>(raster.row(static_cast<int32_t>(y)));
            for (uint32_t x = 0; x < l.width; ++x) {
                const uint16_t* p = in + static_cast<std::size_t>(x) * l.samples;
                uint16_t* q = out + 4 * static_cast<std::size_t>(x);
                if (grey) {
                    // Where 0 means white the sample is inverted, so the raster has 0 as black for
                    // both kinds of grey. Alpha is not inverted.
                    q[0] = q[1] = q[2] = white ? static_cast<uint16_t>(0xFFFF - p[0]) : p[0];
                    q[3] = alpha ? p[1] : 0xFFFF;
                } else {
                    q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = alpha ? p[3] : 0xFFFF;
                }
            }
            continue;
        }
        uint8_t* out = raster.row(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < l.width; ++x) {
            uint8_t* q = out + 4 * static_cast<std::size_t>(x);
            if (l.photometric == PHOTOMETRIC_PALETTE) {
                std::memcpy(q, image.palette[packed(row.data(), x, l.bits)].data(), 4);
            } else if (grey) {
                // An 8-bit row may hold alpha beside the grey, hence the step of `samples`;
                // narrower rows have one sample a pixel.
                unsigned v = l.bits == 8 ? row[static_cast<std::size_t>(x) * l.samples] : packed(row.data(), x, l.bits);
                if (white) v = top - v;
                // Spreads the sample over 0 to 255: a 4-bit 7 becomes 7 * 255 / 15 = 119. 255 is a
                // multiple of 1, 3 and 15, so writePage gets the same sample back.
                q[0] = q[1] = q[2] = static_cast<uint8_t>(v * 255 / top);
                q[3] = alpha ? row[static_cast<std::size_t>(x) * 2 + 1] : 0xFF;
            } else {
                const uint8_t* p = row.data() + static_cast<std::size_t>(x) * l.samples;
                q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = alpha ? p[3] : 0xFF;
            }
        }
    }
    return image;
}

// The tags that describe a page rather than its pixels, copied as they are.
void copyDescription(TIFF* in, TIFF* out, bool resolution) {
    // A tag the input lacks is left unset in the output. The strings belong to the input's handle,
    // and TIFFSetField takes its own copy.
    for (const uint32_t tag : {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_SOFTWARE, TIFFTAG_DATETIME,
                               TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER, TIFFTAG_COPYRIGHT, TIFFTAG_DOCUMENTNAME,
                               TIFFTAG_PAGENAME}) {
        const char* text = nullptr;
        if (TIFFGetField(in, tag, &text) == 1 && text != nullptr) TIFFSetField(out, tag, text);
    }
    for (const uint32_t tag : {TIFFTAG_ICCPROFILE, TIFFTAG_XMLPACKET, TIFFTAG_PHOTOSHOP}) {
        uint32_t count = 0;
        void* data = nullptr;
        if (TIFFGetField(in, tag, &count, &data) == 1 && data != nullptr) TIFFSetField(out, tag, count, data);
    }
    {
        uint32_t count = 0;
        void* data = nullptr;
        if (TIFFGetField(in, TIFFTAG_RICHTIFFIPTC, &count, &data) == 1 && data != nullptr) {
            TIFFSetField(out, TIFFTAG_RICHTIFFIPTC, count, data);
        }
    }
    uint32_t subfile = 0;
    if (TIFFGetField(in, TIFFTAG_SUBFILETYPE, &subfile) == 1) TIFFSetField(out, TIFFTAG_SUBFILETYPE, subfile);
    uint16_t page = 0, pages = 0;
    if (TIFFGetField(in, TIFFTAG_PAGENUMBER, &page, &pages) == 1) TIFFSetField(out, TIFFTAG_PAGENUMBER, page, pages);
    // When the job sets its own dpi the old resolution and unit are left out together, and
    // writePage records the new ones.
    if (!resolution) return;
    float x = 0, y = 0;
    uint16_t unit = 0;
    if (TIFFGetField(in, TIFFTAG_XRESOLUTION, &x) == 1) TIFFSetField(out, TIFFTAG_XRESOLUTION, x);
    if (TIFFGetField(in, TIFFTAG_YRESOLUTION, &y) == 1) TIFFSetField(out, TIFFTAG_YRESOLUTION, y);
    if (TIFFGetField(in, TIFFTAG_RESOLUTIONUNIT, &unit) == 1) TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, unit);
}

// A page not stamped: its tags, and its strips or tiles as they are stored.
void copyPage(TIFF* in, TIFF* out, const TiffLayout& l, const std::string& what, TiffMessages& messages) {
    // The data is copied without decoding, so the tags that say how to read it have to match the
    // input's.
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, l.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, l.height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    // Has to come before the predictor, the fax options and the JPEG tables: libtiff knows those
    // tags only once their codec is selected.
    TIFFSetField(out, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(out, TIFFTAG_ORIENTATION, l.orientation);
    TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
    uint16_t fill = 0, positioning = 0, h = 0, v = 0;
    // The copied bytes keep their bit order, so the output has to declare the same one.
    if (TIFFGetField(in, TIFFTAG_FILLORDER, &fill) == 1) TIFFSetField(out, TIFFTAG_FILLORDER, fill);
    if (TIFFGetField(in, TIFFTAG_PREDICTOR, &fill) == 1) TIFFSetField(out, TIFFTAG_PREDICTOR, fill);
    if (!l.extra.empty()) TIFFSetField(out, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(l.extra.size()), l.extra.data());
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &r, &g, &b) == 1) TIFFSetField(out, TIFFTAG_COLORMAP, r, g, b);
    uint32_t options = 0;
    if (TIFFGetField(in, TIFFTAG_GROUP3OPTIONS, &options) == 1) TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, options);
    if (TIFFGetField(in, TIFFTAG_GROUP4OPTIONS, &options) == 1) TIFFSetField(out, TIFFTAG_GROUP4OPTIONS, options);
    if (TIFFGetField(in, TIFFTAG_YCBCRSUBSAMPLING, &h, &v) == 1) TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, h, v);
    if (TIFFGetField(in, TIFFTAG_YCBCRPOSITIONING, &positioning) == 1) {
        TIFFSetField(out, TIFFTAG_YCBCRPOSITIONING, positioning);
    }
    float* reference = nullptr;
    if (TIFFGetField(in, TIFFTAG_REFERENCEBLACKWHITE, &reference) == 1) {
        TIFFSetField(out, TIFFTAG_REFERENCEBLACKWHITE, reference);
    }
    uint32_t tablesSize = 0;
    void* tables = nullptr;
    // Strips or tiles of JPEG data may leave their tables to this shared tag and could not be
    // decoded without it.
    if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &tablesSize, &tables) == 1) {
        TIFFSetField(out, TIFFTAG_JPEGTABLES, tablesSize, tables);
    }
    // The pieces are copied index by index, so each must cover the same area in the output as in
    // the input.
    if (l.tiled) {
        TIFFSetField(out, TIFFTAG_TILEWIDTH, field<uint32_t>(in, TIFFTAG_TILEWIDTH, 0));
        TIFFSetField(out, TIFFTAG_TILELENGTH, field<uint32_t>(in, TIFFTAG_TILELENGTH, 0));
    } else {
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, field<uint32_t>(in, TIFFTAG_ROWSPERSTRIP, l.height));
    }
    copyDescription(in, out, true);
    // With separate planes libtiff's count covers the pieces of all the planes.
    const uint32_t pieces = l.tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    uint64_t* sizes = nullptr;
    if (TIFFGetField(in, l.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) != 1) {
        badDocument(what + " cannot be read: its data has no byte counts");
    }
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < pieces; ++i) {
        // Checked before the buffer is resized, since the count comes straight from the file.
        if (sizes[i] > kMaxRasterBytes) badDocument(what + " cannot be read: a strip of " + std::to_string(sizes[i]) + " bytes");
        data.resize(static_cast<std::size_t>(sizes[i]));
        const tmsize_t got = l.tiled ? TIFFReadRawTile(in, i, data.data(), static_cast<tmsize_t>(data.size()))
                                     : TIFFReadRawStrip(in, i, data.data(), static_cast<tmsize_t>(data.size()));
        // A short read fails too: a piece cut off by the end of the file would otherwise be
        // written as if it were whole.
        if (got < 0 || static_cast<uint64_t>(got) != sizes[i]) badDocument(what + " cannot be read: " + messages.error);
        const tmsize_t put = l.tiled ? TIFFWriteRawTile(out, i, data.data(), got) : TIFFWriteRawStrip(out, i, data.data(), got);
        if (put != got) stampFailure(KELVARION_ERROR_IO, "output: cannot write the TIFF image");
    }
}

// The page's compression where it can code the format written, else LZW.
uint16_t compressionFor(const TiffLayout& l, const PixelFormat& format) {
    // A fax page that stays 1-bit grey keeps its coding; once the stamp brings colour or more bits
    // it becomes LZW. JPEG is not among the codings kept below, so a stamped JPEG page is written
    // without further loss.
    const uint16_t c = l.compression;
    if (c == COMPRESSION_CCITTFAX3 || c == COMPRESSION_CCITTFAX4) {
        return format.colour == Colour::Grey && format.bits == 1 ? c : COMPRESSION_LZW;
    }
    if (oneOf(c, {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE, COMPRESSION_PACKBITS,
                  COMPRESSION_ZSTD, COMPRESSION_LZMA}) &&
        TIFFIsCODECConfigured(c)) {
        return c;
    }
    return COMPRESSION_LZW;
}

// `l` describes the page as it was and `output.format` what is written; the two differ when the
// stamp needed a richer format. `in` must still stand at the same directory, as tags are copied
// from it.
void writePage(TIFF* in, TIFF* out, const TiffLayout& l, const RasterImage& image, const RasterOutput& output) {
    const Raster& raster = image.raster;
    const PixelFormat format = output.format;
    const bool grey = format.grey(), palette = format.colour == Colour::Palette, alpha = format.alpha();
    const int samples = format.colour == Colour::Rgba ? 4 : format.colour == Colour::Rgb ? 3 : alpha ? 2 : 1;
    // Grey written from a page where 0 is white stays that way, so its samples are inverted again
    // below.
    const bool white = grey && l.photometric == PHOTOMETRIC_MINISWHITE;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(raster.width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raster.height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(format.bits));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples));
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE
                                           : grey  ? (white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
                                                   : PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_ORIENTATION, static_cast<uint16_t>(image.orientation));
    if (alpha) {
        // The page's own kind of alpha is kept; where it declared none, the sample is marked
        // unassociated.
        const uint16_t kind = l.alpha() ? l.extra[0] : uint16_t{EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, uint16_t{1}, &kind);
    }
    const uint16_t compression = compressionFor(l, format);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    uint32_t options = 0;
    if (compression == COMPRESSION_CCITTFAX3 && TIFFGetField(in, TIFFTAG_GROUP3OPTIONS, &options) == 1) {
        TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, options);
    }
    // The predictor stores differences between neighbouring samples. It is kept only with the
    // page's own compression and whole-byte samples; palette indices are left out, as their
    // differences mean nothing.
    if (compression == l.compression && l.predictor == PREDICTOR_HORIZONTAL && format.bits >= 8 && !palette) {
        TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    std::vector<uint16_t> map[3];
    if (palette) {
        // The palette may have at most this many entries, since they are stored by position;
        // unused places stay black.
        const std::size_t count = std::size_t{1} << format.bits;
        for (auto& m : map) m.assign(count, 0);
        for (std::size_t i = 0; i < output.palette.size(); ++i) {
            // Multiplying by 257 spreads 0 to 255 over the 16-bit range: 255 becomes 65535 and 128
            // becomes 32896, which readPage's shift by 8 turns back into 128.
            for (int c = 0; c < 3; ++c) map[c][i] = static_cast<uint16_t>(output.palette[i][c] * 257);
        }
        TIFFSetField(out, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    copyDescription(in, out, !output.newDensity);
    if (output.newDensity) {
        TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<float>(output.dpi));
        TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<float>(output.dpi));
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, uint16_t{RESUNIT_INCH});
    }
    const bool fax = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    // A fax page is written as one strip. The default size for others is worked out from the
    // width, bits and samples, so those tags must be set by now.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, fax ? static_cast<uint32_t>(raster.height) : TIFFDefaultStripSize(out, 0));
    std::unordered_map<uint32_t, uint8_t> indexOf;
    for (std::size_t i = 0; i < output.palette.size(); ++i) {
        const Rgba8& c = output.palette[i];
        // Of two equal colours the first index wins, as emplace does not replace. Alpha is not
        // part of the key.
        indexOf.emplace(static_cast<uint32_t>(c[0]) << 16 | c[1] << 8 | c[2], static_cast<uint8_t>(i));
    }
    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(out)));
    const unsigned top = (1u << std::min<int>(format.bits, 8)) - 1;
    uint32_t lastKey = 0;
    unsigned lastIndex = 0;
    // Needed because key 0 is black, a real colour: without the flag a first black pixel would
    // pass for one already looked up and get index 0.
    bool haveLast = false;
    for (int32_t y = 0; y < raster.height; ++y) {
        // Packed samples are ORed into the row, so bits of the row before must be gone.
        std::fill(row.begin(), row.end(), 0);
        if (format.bits == 16) {
            const auto* p = reinterpret_cast<const uint16_t*>(raster.row(y));
            auto* q = reinterpret_cast<uint16_t*>(row.data());
            // The raster moves on by four samples a pixel, the row by as many as the format has;
            // alpha is dropped where the format has none.
            for (int32_t x = 0; x < raster.width; ++x, p += 4, q += samples) {
                if (grey) {
                    q[0] = white ? static_cast<uint16_t>(0xFFFF - p[0]) : p[0];
                    if (alpha) q[1] = p[3];
                } else {
                    for (int c = 0; c < samples; ++c) q[c] = p[c];
                }
            }
        } else {
            const uint8_t* p = raster.row(y);
            for (int32_t x = 0; x < raster.width; ++x, p += 4) {
                unsigned value = 0;
                if (palette) {
                    // Looked up once for each run of equal pixels.
                    const uint32_t k = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
                    // at() throws for a colour that is absent, so the palette must hold every
                    // colour of the raster.
                    if (!haveLast || k != lastKey) lastIndex = indexOf.at(k), lastKey = k, haveLast = true;
                    value = lastIndex;
                } else if (grey) {
                    // Undoes the widening in readPage: 119 * 15 / 255 = 7 for 4 bits. A value
                    // between two steps is rounded down.
                    value = p[0] * top / 255;
                    if (white) value = top - value;
                }
                if (format.bits < 8) {
                    const std::size_t bit = static_cast<std::size_t>(x) * format.bits;
                    // The first pixel takes the highest bits. With 4 bits and x = 3, bit is 12:
                    // the value goes unshifted into the low half of byte 1.
                    row[bit / 8] |= static_cast<uint8_t>(value << (8 - format.bits - bit % 8));
                } else if (palette || grey) {
                    row[static_cast<std::size_t>(x) * samples] = static_cast<uint8_t>(value);
                    if (alpha) row[static_cast<std::size_t>(x) * 2 + 1] = p[3];
                } else {
                    std::memcpy(&row[static_cast<std::size_t>(x) * samples], p, static_cast<std::size_t>(samples));
                }
            }
        }
        if (TIFFWriteScanline(out, row.data(), static_cast<uint32_t>(y), 0) != 1) {
            stampFailure(KELVARION_ERROR_IO, "output: cannot write the TIFF image");
        }
    }
}

}  // namespace

// Pages are handled one at a time, so only one decoded raster is held at once, beside the growing
// output. A failure on a page leaves by exception before the OutputDocument is created.
void stampTiff(StampJob& job, const InputDocument& input) {
    TiffMessages inMessages;
    // libtiff reads the header from where the stream stands, so it has to be at the start.
    input.rewind();
    TiffHandle in{openTiff(input.description().c_str(), "rm", input.stream(), inMessages)};
    if (in.tiff == nullptr) badDocument(input.name() + " is not a TIFF image that can be read: " + inMessages.error);
    const tdir_t count = TIFFNumberOfDirectories(in.tiff);
    std::vector<int32_t> pages;
    if (const auto problem = pageList(job.pages, static_cast<int32_t>(count), pages)) {
        badStampArgument("pages", problem->message);
    }
    std::vector<bool> stamped(count, false);
    // Page numbers count from 1 and directories from 0. A page listed twice sets the same flag and
    // is stamped once.
    for (const int32_t page : pages) stamped[static_cast<std::size_t>(page - 1)] = true;

    TiffMessages outMessages;
    MemoryFile memory;
    // The output takes the input's byte order because copyPage moves raw data: 16-bit samples
    // stored big-endian would be misread in a little-endian file.
    std::string mode = TIFFIsBigEndian(in.tiff) ? "wb" : "wl";
    // '8' asks for BigTIFF, so an input with 64-bit offsets stays one.
    if (TIFFIsBigTIFF(in.tiff)) mode += '8';
    TiffHandle written{openTiff("output", mode.c_str(), &memory, outMessages, true)};
    if (written.tiff == nullptr) stampFailure(KELVARION_ERROR_IO, "output: cannot write the TIFF image: " + outMessages.error);
    for (tdir_t d = 0; d < count; ++d) {
        const std::string what = count > 1 ? "page " + std::to_string(d + 1) + " of " + input.name() : input.name();
        if (TIFFSetDirectory(in.tiff, d) != 1) badDocument(what + " cannot be read: " + inMessages.error);
        const TiffLayout layout = layoutOf(in.tiff);
        if (!stamped[d]) {
            copyPage(in.tiff, written.tiff, layout, what, inMessages);
        } else {
            // Comes before the page is decoded. A 16-bit page counts 8 bytes a pixel, which halves
            // the pixels allowed: 2^27 instead of 2^28.
            checkImageSize(input, layout.width, layout.height, layout.bits == 16 ? 8 : 4);
            RasterImage image = readPage(in.tiff, layout, what, inMessages);
            // Draws into the raster in place; the box it returns is handed to chooseFormat.
            const PixelBox changed = stampRaster(job, what, image.raster, image.dpiX, image.dpiY, image.orientation);
            RasterOutput output = chooseFormat(image, changed, RasterKind::Tiff);
            if (!(output.format == image.format)) {
                job.outcome.notice(KELVARION_NOTICE_IMAGE_FORMAT, what + " is written as " + output.format.name() +
                                                                      ": its " + image.format.name() +
                                                                      " cannot hold the " + job.markName + "'s colours");
            }
            // Without a dpi in the job the page's own resolution tags are copied.
            output.newDensity = job.dpi > 0;
            output.dpi = job.dpi;
            writePage(in.tiff, written.tiff, layout, image, output);
        }
        // Ends this page and starts the next; tags set from here on belong to the new directory.
        if (TIFFWriteDirectory(written.tiff) != 1) {
            stampFailure(KELVARION_ERROR_IO, "output: cannot write the TIFF image: " + outMessages.error);
        }
    }
    // Closed by hand because closing may still write to `memory`, which is only complete
    // afterwards. The pointer is cleared so that the destructor does not close it again.
    TIFFClose(written.tiff);
    written.tiff = nullptr;
    // TIFFClose returns nothing, so an error while closing shows only in the messages. An earlier
    // one that no call returned is caught here too.
    if (!outMessages.error.empty()) stampFailure(KELVARION_ERROR_IO, "output: cannot write the TIFF image: " + outMessages.error);
    if (!inMessages.warning.empty()) {
        job.outcome.notice(KELVARION_NOTICE_READER_WARNING, input.name() + ": " + inMessages.warning);
    }
    // The output is created only now, when the whole TIFF exists in memory.
    OutputDocument out(job);
    out.write(memory.bytes.data(), memory.bytes.size());
    out.commit();
}

}  // namespace kelvarion::document
