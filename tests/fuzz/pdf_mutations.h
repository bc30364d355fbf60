// Structural mutations of a PDF for the document_stamp target: the file read
// as its objects (what "N G obj ... endobj" holds, and the last /Root), one
// change made where a byte-level mutation would hardly reach, and the file
// written again with a cross-reference table that holds, unless the change
// is to that table. The changes: a page tree made deeper (a chain of nodes
// put between a node and one of its kids) or of another shape (a kid listed
// twice, dropped, pointing back up, missing or written directly), a number
// of a box, count, rotation, unit or length taken to a limit, a stream's
// length moved, cross-reference offsets moved or the table's start missed,
// and an incremental update redefining an object with an offset that holds
// or one that does not.
#pragma once

#include <cstddef>
#include <string>

namespace kelvarion::fuzz {

// `pdf` with one structural change chosen by `seed`, at most `limit` bytes;
// empty when it has no objects to work on or the result would be larger.
std::string mutatePdfStructure(const std::string& pdf, unsigned seed, std::size_t limit);

}  // namespace kelvarion::fuzz
