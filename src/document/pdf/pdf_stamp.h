// Stamping a PDF with a mark that the library drew as a one-page PDF: its
// /Seal form XObject is copied into the document once and painted on each
// chosen page with multiply blending and the opacity, at the mark's true
// size in millimetres whatever the page's boxes, rotation and user unit,
// over the page's own content.
//
// The stamp is an incremental update (incremental_update.h). A document
// whose cross-reference table QPDF had to rebuild is written anew by QPDF
// (its objects kept, its history not), and a notice says so.
#pragma once

#include "document/stamp_job.h"
#include "document/stamping/document_files.h"

namespace kelvarion::document {

// StampError for a document that is not a PDF QPDF can read, an encrypted
// one, a page out of range, a mark's centre off a page, an output that
// cannot be written. Nothing is written unless all pages are stamped.
void stampPdf(StampJob& job, const InputDocument& input);

}  // namespace kelvarion::document
