/*
 * Walks the first directory of a TIFF structure, in either byte order, and collects the
 * orientation and resolution. readExifSegment removes a six-byte prefix and hands the rest to
 * readExif, because offsets inside the data count from the TIFF header. Data that is malformed or
 * cut short raises no error: facts not found keep their defaults.
 */
#include "document/raster/exif.h"

#include <cstring>

namespace kelvarion::document {

namespace {

constexpr uint16_t kOrientation = 0x0112;
constexpr uint16_t kXResolution = 0x011A;
constexpr uint16_t kYResolution = 0x011B;
constexpr uint16_t kResolutionUnit = 0x0128;
constexpr uint16_t kShort = 3, kRational = 5;

struct TiffBytes {
    const uint8_t* data;
    std::size_t size;
    bool little;

    // Subtracting instead of adding keeps a large offset from wrapping round. u16 and u32 do not
    // check, so has() must cover their bytes first.
    bool has(std::size_t offset, std::size_t count) const { return offset <= size && count <= size - offset; }
    uint16_t u16(std::size_t at) const {
        return little ? static_cast<uint16_t>(data[at] | data[at + 1] << 8)
                      : static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
    }
    uint32_t u32(std::size_t at) const {
        return little ? static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16
                      : static_cast<uint32_t>(u16(at)) << 16 | u16(at + 2);
    }
};

}  // namespace

ExifFacts readExif(const uint8_t* data, std::size_t size) {
    ExifFacts facts;
    if (data == nullptr || size < 8) return facts;
    TiffBytes tiff{data, size, data[0] == 'I'};
    if (!(std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) return facts;
    const uint32_t directory = tiff.u32(4);
    if (!tiff.has(directory, 2)) return facts;
    const uint16_t entries = tiff.u16(directory);
    double x = 0, y = 0;
    int unit = 2;  // inches, TIFF's default
    for (uint16_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + std::size_t{12} * i;
        // A directory cut short ends the walk, but the entries already read still count.
        if (!tiff.has(entry, 12)) break;
        const uint16_t tag = tiff.u16(entry), type = tiff.u16(entry + 2);
        const uint32_t count = tiff.u32(entry + 4);
        if ((tag == kOrientation || tag == kResolutionUnit) && type == kShort && count >= 1) {
            // A short value sits in the entry itself; a rational takes eight bytes, so its entry
            // holds an offset instead.
            const uint16_t value = tiff.u16(entry + 8);
            if (tag == kOrientation && value >= 1 && value <= 8) facts.orientation = value;
            if (tag == kResolutionUnit) unit = value;
        }
        if ((tag == kXResolution || tag == kYResolution) && type == kRational && count >= 1) {
            const uint32_t at = tiff.u32(entry + 8);
            if (!tiff.has(at, 8)) continue;
            const uint32_t numerator = tiff.u32(at), denominator = tiff.u32(at + 4);
            if (denominator == 0) continue;
            (tag == kXResolution ? x : y) = static_cast<double>(numerator) / denominator;
        }
    }
    // Unit 1 is none (an aspect ratio only), 2 inches, 3 centimetres.
    if ((unit == 2 || unit == 3) && x > 0 && y > 0) {
        // Converted after the loop because the unit may follow the resolutions: 100 dots a
        // centimetre become 254 dpi.
        const double perInch = unit == 3 ? 2.54 : 1;
        facts.dpiX = x * perInch;
        facts.dpiY = y * perInch;
    }
    return facts;
}

ExifFacts readExifSegment(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 6 || std::memcmp(data, "Exif\0\0", 6) != 0) return {};
    return readExif(data + 6, size - 6);
}

}  // namespace kelvarion::document
