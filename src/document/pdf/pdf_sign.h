// Signing a PDF as it is stamped: what the document allows checked before
// anything is changed, the mark as the signature widget's appearance, and
// the signature made over the written update (pdf_stamp.cpp calls these).
// The module's other jobs for signatures are in signature_jobs.h.
#pragma once

#include "document/signing/pdf_signatures.h"  // (first: it sets up QPDF's headers)

#include <array>
#include <functional>
#include <future>
#include <string>
#include <string_view>

#include "document/pdf/incremental_update.h"
#include "document/pdf/signature_jobs.h"
#include "document/signing_request.h"
#include "document/stamp_job.h"
#include "document/stamping/document_files.h"
#include "signing/signing_identity.h"

namespace kelvarion::document {

// StampError (KELVARION_ERROR_BAD_DOCUMENT) saying why, when the document
// must not take what the job would do: any change to one certified as
// allowing none; page content (a stamp, a cross-page seal) on one certified
// for forms or annotations only; a certification on a document signed
// already; a signed document that would have to be written anew (its
// signatures lost) unless the job allows that.
void checkDocumentAllows(QPDF& pdf, const StampJob& job, bool rewrite, const std::string& name);

// The mark as a signature's appearance: a form XObject painting the mark's
// form with `matrix` (the mark's box to the page's user space, as a stamp
// is painted) through `blend`, whose bounding box, like the widget's
// rectangle, is the mark's box on the page; `clip` (a path and "W n", in
// the page's space) limits it to a cross-page seal's slice.
struct SignatureAppearance {
    QPDFObjectHandle page;
    std::array<double, 4> rect{};
    QPDFObjectHandle form;  // null: an invisible signature on `page`
};
SignatureAppearance markAppearance(QPDF& pdf, QPDFObjectHandle page, QPDFObjectHandle markForm, QPDFObjectHandle blend,
                                   const std::array<double, 6>& matrix, double width, double height,
                                   const std::string& clip = {});

// The signer loaded and checked (its key, certificate and chain, the
// room its signature needs, which may mean asking the time-stamp server)
// on a thread of its own, started as soon as the document is known to take
// a signature: the key's derivation from its password, and the server's
// answer, overlap reading the document and drawing the mark. `request`
// must outlive it.
class PreparedSigner {
public:
    explicit PreparedSigner(const SigningRequest& request);
    ~PreparedSigner();  // waits for the thread
    PreparedSigner(const PreparedSigner&) = delete;
    PreparedSigner& operator=(const PreparedSigner&) = delete;

    struct Ready {
        signing::SigningIdentity identity;
        std::size_t room = 0;
        std::string problem;  // why the signer cannot sign
        bool outOfMemory = false;
    };
    // Waits for it; StampError (KELVARION_ERROR_BAD_ARGUMENT, "signer: ...")
    // when the signer cannot sign. Once only.
    Ready take();

private:
    std::future<Ready> ready_;
};

// Adds the signature field to the update, writes it, signs the byte ranges
// (or, preparing, leaves the placeholder empty and reports the digest to
// sign in job.signing) and writes the document to the job's output, once
// `readBack` (given the whole document) has not thrown.
void signAndWrite(StampJob& job, QPDF& pdf, IncrementalUpdate& update, const SignatureAppearance& appearance,
                  PreparedSigner& signer, const std::function<void(std::string_view)>& readBack);

}  // namespace kelvarion::document
