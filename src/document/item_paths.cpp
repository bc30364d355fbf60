/*
 * Helpers for writing a record's items out: finding the first item that shows, deciding which
 * shapes may go together, and encoding a pixel block as a PNG and bytes as base64 text. The PNG is
 * assembled in memory from chunks, with zlib supplying the compression and the checksums.
 */
#include "document/item_paths.h"

#include <zlib.h>

#include <cstdint>
#include <new>
#include <stdexcept>

#include "exchange/base64_codec.h"

namespace kelvarion::document {
namespace {

void appendBigEndian(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// Writes length, type, data and CRC in the order PNG requires. The length counts the data alone,
// so an empty IEND chunk has length 0.
void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and data but not the
    // length.
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    appendBigEndian(out, static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

// Shapes not painted with ink are skipped, while an item that is no shape counts as visible.
// Without a visible item the result equals the item count, so compare before indexing.
std::size_t firstVisibleItem(const vector::Record& record) {
    for (std::size_t i = 0; i < record.items.size(); ++i) {
        const auto* shape = std::get_if<vector::Shape>(&record.items[i]);
        if (shape == nullptr || shape->paint == vector::Paint::Ink) return i;
    }
    return record.items.size();
}

// Fills match only if neither uses the even-odd rule, under which areas covered by two joined
// shapes would cancel out. Other kinds need equal width and line ends.
bool canShare(const vector::Shape& a, const vector::Shape& b) {
    if (a.kind != b.kind || a.paint != b.paint) return false;
    if (a.kind == vector::Shape::Kind::Fill) return !a.evenOdd && !b.evenOdd;
    return a.width == b.width && a.roundEnds == b.roundEnds;
}

std::string maskPng(const vector::PixelBlock& block) {
    // Rows of a filter byte (none) and grey, alpha pairs.
    const std::size_t rowBytes = 1 + 2 * static_cast<std::size_t>(block.width);
    // A block 3 wide and 2 high takes 7 bytes a row, 14 in all. The zero fill also sets each row's
    // filter byte to "none", which the loop below steps over.
    std::string raw(rowBytes * static_cast<std::size_t>(block.height), '\0');
    for (int32_t y = 0; y < block.height; ++y) {
        char* row = raw.data() + static_cast<std::size_t>(y) * rowBytes + 1;
        for (int32_t x = 0; x < block.width; ++x) {
            const uint8_t cell = block.at(x, y);
            // Ink becomes opaque white, an untouched cell transparent black, and any other cell
            // opaque black.
            row[2 * x] = static_cast<char>(cell == vector::PixelBlock::InkCell ? 0xFF : 0x00);
            row[2 * x + 1] = static_cast<char>(cell == vector::PixelBlock::Untouched ? 0x00 : 0xFF);
        }
    }
    // compressBound gives the worst case, so the buffer cannot be too small; compress2 then
    // replaces packedSize with the real length, to which the string is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    const int result = compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                                 reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) throw std::runtime_error("deflate failed");
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, static_cast<uint32_t>(block.width));
    appendBigEndian(header, static_cast<uint32_t>(block.height));
    header += std::string("\x08\x04\x00\x00\x00", 5);  // 8 bits, grey + alpha, deflate, no filter, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", std::string());
    return png;
}

std::string base64(const std::string& bytes) {
    const auto length = static_cast<std::size_t>(exchange::base64Length(bytes.size()));
    std::string text(length + 1, '\0');  // and the zero the encoder ends with
    exchange::encodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                           text.data());
    // Drops the terminating zero, which would otherwise count as part of the string.
    text.resize(length);
    return text;
}

}  // namespace kelvarion::document
