// A PDF read back with QPDF, for the document_stamp target's checks. Its own
// source, since QPDF's headers are compiled as C++17 with clang (see
// CMakeLists.txt).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvarion::fuzz {

struct PdfReading {
    bool read = false;      // QPDF read it and its pages
    bool warnings = false;  // QPDF warned while it read the file (it repaired it)
    std::size_t pages = 0;
    // Each page's stamp: its content ends painting the seal's form, or its
    // last annotation is a stamp.
    std::vector<bool> stamped;
};

PdfReading readPdf(const std::string& path);

}  // namespace kelvarion::fuzz
