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
    return DocumentKind::Unknown;
}

}  // namespace kelvarion::document
