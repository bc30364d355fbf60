// BMP images, the layout read and written by hand (it is defined byte for
// byte): palettes of 1, 4 or 8 bits, 24-bit, and 32-bit with or without
// alpha, bottom-up or top-down, under any of Windows' info headers; written
// back with the file's own header (a V4 or V5 header keeps its colour
// space and its embedded ICC profile), its row order and its resolution.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "document/raster/raster_file.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

using Colour = PixelFormat::Colour;

constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
constexpr uint32_t kEmbeddedProfile = 0x4D424544;  // 'MBED'

// Little-endian. The casts through uint8_t stop a negative char from spreading its sign bits into
// the higher bytes. There is no bounds check: callers make sure that four bytes are there.
uint32_t u32(const std::string& b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
// Overwrites bytes in place, lowest first; the string must already reach past them.
void put32(std::string& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void put16(std::string& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

// The value of a channel under a bit mask, scaled to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    // An absent channel reads as full, which makes pixels without an alpha mask opaque. The return
    // also protects the loop below, which needs a set bit to stop at.
    if (mask == 0) return 0xFF;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const uint32_t top = mask >> shift;
    // Dividing by the mask's own maximum lets a narrow channel reach 255. Under a five-bit mask
    // `top` is 31, so 31 becomes 255 and 16 becomes 131.
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / top);
}

// Rows are padded to a multiple of four bytes: three pixels of 24 bits take 9 bytes and are stored
// in 12.
std::size_t rowBytesOf(int32_t width, int bits) { return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4; }

}  // namespace

// Checks the headers first, then decodes row by row into a raster of four bytes a pixel (red,
// green, blue, alpha), top row first whatever the file's order. The raw header, depth, row order
// and profile are kept in the image because writeBmp builds its output from them.
RasterImage readBmp(const InputDocument& input) {
    // The code after each call relies on it not returning: the fields read next may not be there
    // otherwise.
    auto bad = [&](const std::string& why) { badDocument(input.name() + " is not a BMP image that can be stamped: " + why); };
    const std::string file = input.read(0, 14);
    if (file.size() < 14) bad("its header is cut short");
    const uint32_t dataOffset = u32(file, 10);
    const std::string sizeBytes = input.read(14, 4);
    if (sizeBytes.size() < 4) bad("its header is cut short");
    const uint32_t headerSize = u32(sizeBytes, 0);
    // With 12 handled apart, the minimum of 40 guarantees the fields up to offset 39 that are read
    // below without further checks.
    if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) bad("its info header is of an unknown size");
    const std::string header = input.read(14, headerSize);
    if (header.size() < headerSize) bad("its header is cut short");
    RasterImage image;
    int64_t width = 0, height = 0;
    int bits = 0;
    uint32_t compression = kRgb, colours = 0;
    // The short header has unsigned 16-bit sizes and neither compression nor resolution, so such
    // an image is always bottom-up and uncompressed.
    if (headerSize == 12) {
        width = u16(header, 4);
        height = u16(header, 6);
        bits = u16(header, 10);
    } else {
        // The sizes are signed in the file, and a negative height marks rows stored from the top.
        // Holding them in 64 bits lets the height be negated below even at the smallest 32-bit
        // value.
        width = static_cast<int32_t>(u32(header, 4));
        height = static_cast<int32_t>(u32(header, 8));
        bits = u16(header, 14);
        compression = u32(header, 16);
        const auto xPerMetre = static_cast<int32_t>(u32(header, 24)), yPerMetre = static_cast<int32_t>(u32(header, 28));
        // Both densities must be positive, or neither is taken. 2835 pixels a metre gives 2835 *
        // 0.0254, about 72 dpi.
        if (xPerMetre > 0 && yPerMetre > 0) {
            image.dpiX = xPerMetre * 0.0254;
            image.dpiY = yPerMetre * 0.0254;
        }
        colours = u32(header, 32);
    }
    const bool topDown = height < 0;
    height = std::llabs(height);
    if (width <= 0 || height <= 0) bad("it has no pixels");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        bad(std::to_string(bits) + " bits a pixel (1, 4, 8, 24 and 32 can be stamped)");
    }
    if (compression == 1 || compression == 2) bad("its pixels are run-length encoded; save it uncompressed");
    if (compression != kRgb && !((compression == kBitFields || compression == kAlphaBitFields) && bits == 32)) {
        bad("its pixels are compressed (" + std::to_string(compression) + "); save it uncompressed");
    }
    // Comes before allocate(), so that the declared size is checked before memory is taken for it.
    checkImageSize(input, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    // The masks of 32-bit pixels: after a 40-byte header (BI_BITFIELDS),
    // or within a larger one.
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    if (compression != kRgb) {
        const std::string m = headerSize >= 52 ? header.substr(40) : input.read(14 + headerSize, 16);
        // Red, green and blue masks are required. The alpha mask is taken only from a header of at
        // least 56 bytes; otherwise it stays 0 and the image counts as having no alpha.
        if (m.size() < 12) bad("its colour masks are cut short");
        for (int i = 0; i < 3; ++i) masks[i] = u32(m, 4 * i);
        if (headerSize >= 56) masks[3] = u32(m, 12);
    }
    if (bits <= 8) {
        const std::size_t entry = headerSize == 12 ? 3 : 4;
        // A colour count of 0 means the full palette for the depth, 16 entries at 4 bits. A larger
        // count is cut to 256, the most that an 8-bit index can reach.
        const std::size_t count = colours != 0 ? std::min<std::size_t>(colours, 256) : std::size_t{1} << bits;
        const long long at = 14 + headerSize + (compression == kBitFields && headerSize == 40 ? 12 : 0);
        const std::string table = input.read(at, count * entry);
        if (table.size() < count * entry) bad("its palette is cut short");
        for (std::size_t i = 0; i < count; ++i) {
            const auto* e = reinterpret_cast<const uint8_t*>(table.data()) + i * entry;
            // Entries are stored blue, green, red. The fourth byte, where there is one, is ignored
            // and the colour made opaque.
            image.palette.push_back({e[2], e[1], e[0], 0xFF});
        }
        image.format = {Colour::Palette, static_cast<uint8_t>(bits)};
    } else {
        image.format = {masks[3] != 0 ? Colour::Rgba : Colour::Rgb, 8};
    }
    image.bmpHeader = header;
    image.bmpBits = bits;
    image.bmpTopDown = topDown;
    // A V5 header's embedded profile, relative to the header's start.
    if (headerSize >= 124 && u32(header, 56) == kEmbeddedProfile) {
        image.bmpProfile = input.read(14 + static_cast<long long>(u32(header, 112)), u32(header, 116));
    }
    Raster& raster = image.raster;
    raster.width = static_cast<int32_t>(width);
    raster.height = static_cast<int32_t>(height);
    raster.allocate();
    // The stride includes the padding, so it serves both as the buffer's size and as the step from
    // one row to the next in the file.
    const std::size_t stride = rowBytesOf(raster.width, bits);
    std::string row(stride, '\0');
    for (int32_t r = 0; r < raster.height; ++r) {
        if (input.readInto(dataOffset + static_cast<long long>(r) * stride, row.data(), stride) < stride) {
            bad("its pixels end before its image does");
        }
        // In a bottom-up file of 10 rows, row 0 goes to raster row 9.
        const int32_t y = topDown ? r : raster.height - 1 - r;
        uint8_t* out = raster.row(y);
        const auto* in = reinterpret_cast<const uint8_t*>(row.data());
        for (int32_t x = 0; x < raster.width; ++x) {
            uint8_t* p = out + 4 * static_cast<std::size_t>(x);
            if (bits <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                // The leftmost pixel is in a byte's highest bits. At 4 bits, pixel 1 starts at bit
                // 4, is shifted by 8 - 4 - 4 = 0 and so comes from the low half of byte 0.
                const unsigned index = (in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A palette may be shorter than its depth allows; an index past its end gives
                // opaque black instead of a read beyond the vector.
                const Rgba8 c = index < image.palette.size() ? image.palette[index] : Rgba8{0, 0, 0, 0xFF};
                std::memcpy(p, c.data(), 4);
            } else if (bits == 24) {
                p[0] = in[3 * x + 2], p[1] = in[3 * x + 1], p[2] = in[3 * x], p[3] = 0xFF;
            } else {
                // The bytes are joined in little-endian order because the masks are defined on the
                // whole 32-bit value.
                const uint32_t v = in[4 * x] | in[4 * x + 1] << 8 | in[4 * x + 2] << 16 |
                                   static_cast<uint32_t>(in[4 * x + 3]) << 24;
                p[0] = channel(v, masks[0]), p[1] = channel(v, masks[1]), p[2] = channel(v, masks[2]);
                p[3] = channel(v, masks[3]);
            }
        }
    }
    return image;
}

// Writes the file header, info header, palette, rows and profile in that order. The offsets and
// sizes in the headers are computed before anything is written, so a change to the order or to a
// part's length must be made in both places. Committing the output is left to the caller.
void writeBmp(const RasterImage& image, const RasterOutput& output, OutputDocument& out) {
    const Raster& raster = image.raster;
    const PixelFormat format = output.format;
    const bool palette = format.colour == Colour::Palette;
    // An image that came with 32 bits keeps them even without alpha, unless it is written with a
    // palette.
    const int bits = palette ? format.bits : format.colour == Colour::Rgba || image.bmpBits == 32 ? 32 : 24;
    // The file's own header, its fields for these pixels; a core (OS/2)
    // header becomes Windows' 40-byte one.
    std::string header = image.bmpHeader.size() >= 40 ? image.bmpHeader : std::string(40, '\0');
    const auto headerSize = static_cast<uint32_t>(header.size());
    const bool rgba = format.colour == Colour::Rgba;
    // The four masks fill bytes 40 to 55, so a shorter header has no place for the alpha mask.
    if (rgba && headerSize < 56) stampFailure(KELVARION_ERROR_DRAWING, "output: no BMP header for alpha");
    const std::size_t stride = rowBytesOf(raster.width, bits);
    const std::size_t paletteBytes = palette ? output.palette.size() * 4 : 0;
    const auto dataOffset = static_cast<uint32_t>(14 + headerSize + paletteBytes);
    const std::size_t dataBytes = stride * static_cast<std::size_t>(raster.height);
    const bool profile = !image.bmpProfile.empty() && headerSize >= 124;
    put32(header, 0, headerSize);
    put32(header, 4, static_cast<uint32_t>(raster.width));
    // The sign must agree with the row order chosen in the loop below, or the picture would appear
    // upside down.
    put32(header, 8, static_cast<uint32_t>(image.bmpTopDown ? -raster.height : raster.height));
    put16(header, 12, 1);
    put16(header, 14, static_cast<uint16_t>(bits));
    // Alpha is declared through masks. They match the byte order blue, green, red, alpha in which
    // the pixels are written.
    put32(header, 16, rgba ? kBitFields : kRgb);
    put32(header, 20, static_cast<uint32_t>(dataBytes));
    // Otherwise the file's own density fields stay untouched, which avoids rounding them again. A
    // header built from the 12-byte one has none, so they are filled from the image.
    if (output.newDensity || image.bmpHeader.size() < 40) {
        const auto perMetre = static_cast<uint32_t>(std::lround((output.newDensity ? output.dpi : image.dpiX) / 0.0254));
        put32(header, 24, perMetre);
        put32(header, 28, output.newDensity ? perMetre : static_cast<uint32_t>(std::lround(image.dpiY / 0.0254)));
    }
    put32(header, 32, palette ? static_cast<uint32_t>(output.palette.size()) : 0);
    put32(header, 36, 0);
    if (rgba) {
        put32(header, 40, 0x00FF0000), put32(header, 44, 0x0000FF00), put32(header, 48, 0x000000FF);
        put32(header, 52, 0xFF000000);
    }
    if (headerSize >= 124) {
        // Counted from the info header, so the 14 bytes of the file header are left out; the
        // profile follows the last row. Both fields are cleared when no profile is written, so
        // that no old offset remains.
        put32(header, 112, profile ? static_cast<uint32_t>(headerSize + paletteBytes + dataBytes) : 0);
        put32(header, 116, profile ? static_cast<uint32_t>(image.bmpProfile.size()) : 0);
    }
    std::string fileHeader(14, '\0');
    fileHeader[0] = 'B', fileHeader[1] = 'M';
    put32(fileHeader, 2, static_cast<uint32_t>(dataOffset + dataBytes + (profile ? image.bmpProfile.size() : 0)));
    put32(fileHeader, 10, dataOffset);
    out.write(fileHeader.data(), fileHeader.size());
    out.write(header.data(), header.size());
    std::vector<uint8_t> row(stride);
    // Pairs of packed colour and palette index, sorted below for a binary search. The entries
    // themselves are written in the palette's own order, which the indices refer to.
    std::vector<std::pair<uint32_t, uint8_t>> indexOf;
    for (std::size_t i = 0; i < output.palette.size(); ++i) {
        const Rgba8& c = output.palette[i];
        const uint8_t entry[4] = {c[2], c[1], c[0], 0};
        out.write(reinterpret_cast<const char*>(entry), 4);
        indexOf.emplace_back(static_cast<uint32_t>(c[0]) << 16 | c[1] << 8 | c[2], static_cast<uint8_t>(i));
    }
    std::sort(indexOf.begin(), indexOf.end());
    for (int32_t r = 0; r < raster.height; ++r) {
        const uint8_t* in = raster.row(image.bmpTopDown ? r : raster.height - 1 - r);
        // Needed for each row: palette indices are OR-ed into the bytes, and the padding must not
        // carry old values.
        std::fill(row.begin(), row.end(), 0);
        for (int32_t x = 0; x < raster.width; ++x) {
            const uint8_t* p = in + 4 * static_cast<std::size_t>(x);
            if (palette) {
                const uint32_t key = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
                // Searching with index 0 finds the first pair of that colour, so a colour listed
                // twice gets its lowest index.
                const auto found = std::lower_bound(indexOf.begin(), indexOf.end(), std::make_pair(key, uint8_t{0}));
                const unsigned index = found != indexOf.end() && found->first == key ? found->second : 0;
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                // The reverse of the unpacking in readBmp: at 1 bit, pixel 10 goes to byte 1,
                // shifted by 8 - 1 - 2 = 5.
                row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
            } else if (bits == 24) {
                row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
            } else {
                row[4 * x] = p[2], row[4 * x + 1] = p[1], row[4 * x + 2] = p[0], row[4 * x + 3] = rgba ? p[3] : 0;
            }
        }
        out.write(reinterpret_cast<const char*>(row.data()), row.size());
    }
    if (profile) out.write(image.bmpProfile.data(), image.bmpProfile.size());
}

}  // namespace kelvarion::document
