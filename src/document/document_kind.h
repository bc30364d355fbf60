// What kind of document a file is, from its first bytes: the one rule the
// stamping module reads documents by and that the library offers its hosts
// (kelvarion_document_kind).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvarion::document {

// The values of kelvarion_document_kind.
enum class DocumentKind : int32_t { Unknown = 0, Pdf = 1, Png = 2, Jpeg = 3, Tiff = 4, Bmp = 5 };

// How many first bytes decide it.
inline constexpr std::size_t kKindBytes = 1024;

// A PDF has "%PDF-" within its first 1024 bytes (readers allow other bytes
// before the header); a PNG starts with its signature, a JPEG with a
// start-of-image marker and another marker, a TIFF its byte order and 42
// (43 for BigTIFF), a BMP "BM" and the size of one of Windows' info headers.
DocumentKind documentKind(const uint8_t* head, std::size_t size);

}  // namespace kelvarion::document
