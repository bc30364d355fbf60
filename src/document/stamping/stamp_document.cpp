/*
 * Recognises a job's document from its leading bytes, rejects options that do not suit its kind,
 * and hands it to the PDF, TIFF or single-image stamper. Failures below are thrown, and
 * stampDocument turns them into a status and message, so no exception reaches its caller. The
 * option checks run before any stamper is called.
 */
#include "document/stamping/stamp_document.h"

#include <exception>
#include <new>

#include "document/document_kind.h"
#include "document/pdf/pdf_stamp.h"
#include "document/raster/image_stamp.h"
#include "document/raster/tiff_file.h"
#include "document/stamping/document_files.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

void run(StampJob& job) {
    // The list's form before anything is read; its pages once the document is.
    if (const auto problem = checkPageList(job.pages, job.across)) badStampArgument("pages", problem->message);
    const InputDocument input(job);
    const std::string head = input.read(0, kKindBytes);
    const DocumentKind kind = documentKind(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    if (kind == DocumentKind::Unknown) badDocument(input.name() + " is not a PDF, PNG, JPEG, TIFF or BMP file");
    // A quality of 0 means none was asked for, so it passes for every kind.
    if (job.quality != 0 && kind != DocumentKind::Jpeg) {
        badStampArgument("quality", "only a JPEG is encoded anew with a quality; the document keeps every pixel");
    }
    if (kind == DocumentKind::Pdf) {
        if (job.dpi > 0) badStampArgument("dpi", "a PDF has no resolution; the mark goes on at its size in mm");
        stampPdf(job, input);
        return;
    }
    if (job.across) badStampArgument("across", "a cross-page seal runs across the pages of a PDF, not an image");
    if (kind == DocumentKind::Tiff) {
        stampTiff(job, input);
        return;
    }
    // TIFF has already returned, so its page list reaches stampTiff without this test. Here the
    // list must be exactly the text "1".
    if (job.pages != "1") badStampArgument("pages", "an image has one page");
    // Unknown, PDF and TIFF have left by now, so what is neither PNG nor JPEG is taken as BMP.
    stampImage(job,
               kind == DocumentKind::Png    ? RasterKind::Png
               : kind == DocumentKind::Jpeg ? RasterKind::Jpeg
                                            : RasterKind::Bmp,
               input);
}

}  // namespace

void stampDocument(StampJob& job) noexcept {
    // A job may be run again: the last run's status, notices and bytes are dropped first.
    job.outcome = StampOutcome{};
    job.outputBytes.clear();
    try {
        run(job);
        return;
    } catch (const StampError& error) {
        job.outcome.status = error.status();
        job.outcome.message = error.what();
    } catch (const std::bad_alloc&) {
        job.outcome.status = KELVARION_ERROR_OUT_OF_MEMORY;
        job.outcome.message = "out of memory";
    } catch (const std::exception& error) {
        job.outcome.status = KELVARION_ERROR_BAD_DOCUMENT;
        job.outcome.message = std::string("input: ") + error.what();
    } catch (...) {
        job.outcome.status = KELVARION_ERROR_DRAWING;
        job.outcome.message = "the document could not be stamped";
    }
    // Only failures get here. A notice or output bytes set before the throw are dropped, so a
    // failed job carries just its status and message.
    job.outcome.notices = 0;
    job.outcome.noticeText.clear();
    job.outputBytes.clear();
}

}  // namespace kelvarion::document
