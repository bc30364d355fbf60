#include "pdf_reading.h"

#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>
#include <exception>

namespace kelvarion::fuzz {

PdfReading readPdf(const std::string& path) {
    PdfReading reading;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        reading.warnings = pdf.anyWarnings();
        reading.pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
        reading.read = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return reading;
}

}  // namespace kelvarion::fuzz
