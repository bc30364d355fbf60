/*
 * Opens a PDF with QPDF, counts its pages and looks on each for a stamp, first in the page's last
 * content stream and then in its last annotation. An exception at any point is printed and ends
 * the reading with `read` still false, though fields filled before it keep their values.
 */
#include "pdf_reading.h"

// Has to stand before the QPDF headers, which look at it when they are included.
#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#include <qpdf/Buffer.hh>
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
        // Taken before the pages are walked, so warnings raised later are not counted.
        reading.warnings = pdf.anyWarnings();
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        reading.pages = pages.size();
        for (QPDFPageObjectHelper page : pages) {
            QPDFObjectHandle object = page.getObjectHandle();
            QPDFObjectHandle contents = object.getKey("/Contents");
            if (contents.isArray() && contents.getArrayNItems() > 0) contents = contents.getArrayItem(contents.getArrayNItems() - 1);
            bool stamped = false;
            if (contents.isStream()) {
                // The data is searched as stored, without decoding, so the marks are found only in
                // an uncompressed stream.
                const std::shared_ptr<Buffer> data = contents.getRawStreamData();
                const std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                stamped = text.find("/KelvarionSeal") != std::string::npos && text.find(" Do\nQ\n") != std::string::npos;
            }
            QPDFObjectHandle annotations = object.getKey("/Annots");
            if (annotations.isArray() && annotations.getArrayNItems() > 0) {
                QPDFObjectHandle last = annotations.getArrayItem(annotations.getArrayNItems() - 1);
                stamped = stamped || (last.isDictionary() && last.getKey("/Subtype").isName() &&
                                      last.getKey("/Subtype").getName() == "/Stamp");
            }
            reading.stamped.push_back(stamped);
        }
        reading.read = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return reading;
}

}  // namespace kelvarion::fuzz
