/*
 * Recognises a document by comparing its first bytes with known signatures, PDF first because its
 * marker may sit behind other bytes. Input too short for a signature simply fails that test.
 */
#include "document/document_kind.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kelvarion::document {

DocumentKind documentKind(const uint8_t* head, std::size_t size) {
    if (head == nullptr) return DocumentKind::Unknown;
    const std::string_view bytes(reinterpret_cast<const char*>(head), std::min(size, kKindBytes));
    if (bytes.find("%PDF-") != std::string_view::npos) return DocumentKind::Pdf;
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return DocumentKind::Png;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff") return DocumentKind::Jpeg;
    const std::string_view tiff = bytes.substr(0, 4);
    // The lengths are explicit because the signatures contain zero bytes, at which a plain literal
    // would be cut short.
    if (tiff == std::string_view("II*\0", 4) || tiff == std::string_view("MM\0*", 4) ||
        tiff == std::string_view("II+\0", 4) || tiff == std::string_view("MM\0+", 4)) {
        return DocumentKind::Tiff;
    }
    // 18 bytes cover the 14-byte file header and the four-byte info header size after it, stored
    // little-endian: 28 00 00 00 in hex is 40.
    if (bytes.size() >= 18 && bytes.substr(0, 2) == "BM") {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + 14;
        const uint32_t header = b[0] | b[1] << 8 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
            header == 124) {
            return DocumentKind::Bmp;
        }
    }
    return DocumentKind::Unknown;
}

}  // namespace kelvarion::document
