/*
 * Signs a PDF during stamping, completes a signature prepared earlier, and verifies the signatures
 * in a file. While stamping, the permissions are checked first, then the signer loads on its own
 * thread as the mark is placed, and signAndWrite joins the two. It writes the update to memory,
 * hashes it around an empty placeholder, has the bytes read back and only then commits the output.
 * Stamping reports failure by throwing StampError, whereas the completion and verification jobs go
 * through `reported`, which turns exceptions into a status and message.
 */
#include "document/pdf/pdf_sign.h"

#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <future>
#include <fstream>
#include <iterator>
#include <new>

#include "document/signing/pdf_signing.h"
#include "document/signing/pdf_verification.h"
#include "document/stamping/stamp_error.h"
#include "signing/pdf_signer.h"
#include "signing/signing_error.h"

namespace kelvarion::document {

namespace {

using signing::Secret;
using signing::SigningError;
using signing::SigningIdentity;

[[noreturn]] void refuse(const std::string& why) { stampFailure(KELVARION_ERROR_BAD_DOCUMENT, "input: " + why); }
[[noreturn]] void badSigner(const std::string& why) { stampFailure(KELVARION_ERROR_BAD_ARGUMENT, "signer: " + why); }

// Completes the phrase "is certified as allowing ..." in a refusal. Whatever is neither 1 nor 2,
// level 3 included, gets the widest wording.
const char* allowedBy(int certification) {
    switch (certification) {
        case 1: return "no changes";
        case 2: return "only filling in forms and signing";
        default: return "only filling in forms, signing and annotating";
    }
}

// The first source given wins: bytes in memory, then the file, then the environment variable. With
// none, the secret is empty, which loadSigner accepts.
Secret secretOf(const SigningRequest& request) {
    if (request.secret != nullptr) return Secret::fromBytes(request.secret, request.secretSize);
    if (!request.secretFile.empty()) return Secret::fromFile(request.secretFile);
    if (!request.secretVariable.empty()) return Secret::fromEnvironment(request.secretVariable);
    return {};
}

// The identity the request names; its secret read, used and wiped here.
SigningIdentity loadSigner(const SigningRequest& request, bool keyNeeded) {
    const Secret secret = secretOf(request);
    SigningIdentity identity;
    // The order decides when a request names several signers: a PKCS#12 file goes before a PKCS#11
    // URI, and that before PEM files. `certificates` serves both of the latter, so the URI has to
    // be tested before it.
    if (!request.pkcs12.empty()) {
        identity = signing::loadPkcs12(request.pkcs12, secret);
    } else if (!request.pkcs11Uri.empty()) {
        if (request.certificates.empty()) throw SigningError("a PKCS#11 key needs its certificate (and chain) in a PEM file");
        identity = signing::loadPkcs11Identity(request.pkcs11Module, request.pkcs11Uri, secret, request.certificates);
    } else if (!request.certificates.empty()) {
        // A certificate alone will do when `keyNeeded` is false: when preparing, or when
        // completing with a value signed elsewhere.
        if (request.key.empty() && keyNeeded) {
            throw SigningError("a certificate without its key signs nothing: give the key, a PKCS#12 file or a PKCS#11 "
                               "URI, or prepare the signature for an outside signer");
        }
        identity = signing::loadPemIdentity(request.key, request.certificates, secret.empty() ? nullptr : &secret);
    } else {
        throw SigningError("no signer: give a PKCS#12 file, a key and its certificate, or a PKCS#11 URI");
    }
    if (!request.chain.empty()) signing::addChain(identity, request.chain);
    return identity;
}

// The room reserved for a signature and the signature itself both take their settings from here,
// so that the space is measured for the same time-stamp choice that is later used. A timeout of 0
// becomes 1, and one of 1000 becomes 600.
signing::SignerSettings settingsOf(const SigningRequest& request) {
    signing::SignerSettings settings;
    settings.timestampUrl = request.timestampUrl;
    settings.timestampTimeout = std::clamp(request.timestampTimeout, 1, 600);
    return settings;
}

std::string pdfNumber(double value) {
    char buffer[64];
    // Fixed notation, since PDF numbers have no exponent form. Values within 1e-9 of zero, such as
    // the cosine of a right angle, are written as plain 0, without a minus sign.
    std::snprintf(buffer, sizeof buffer, "%.6f", std::fabs(value) < 1e-9 ? 0.0 : value);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    // The point stops the stripping of zeros, so whole numbers keep theirs: 100.000000 becomes
    // "100." and then "100", while 0.500000 becomes "0.5".
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) stampFailure(KELVARION_ERROR_IO, "input: cannot read \"" + path + "\": " + std::strerror(errno));
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Runs a job's body, turning what it throws into its status and message.
template <typename Job, typename Body>
void reported(Job& job, Body&& body) noexcept {
    // The body sets KELVARION_OK itself as its last step; nothing here does. The handlers run from
    // the particular to the general: std::bad_alloc is a std::exception and would be reported as a
    // bad document if that handler came first.
    try {
        body();
        return;
    } catch (const StampError& error) {
        job.status = error.status();
        job.message = error.what();
    } catch (const SigningError& error) {
        job.status = KELVARION_ERROR_BAD_ARGUMENT;
        job.message = std::string("signer: ") + error.what();
    } catch (const std::bad_alloc&) {
        job.status = KELVARION_ERROR_OUT_OF_MEMORY;
        job.message = "out of memory";
    } catch (const std::exception& error) {
        job.status = KELVARION_ERROR_BAD_DOCUMENT;
        job.message = std::string("input: ") + error.what();
    } catch (...) {
        job.status = KELVARION_ERROR_DRAWING;
        job.message = "the signature could not be made";
    }
}

}  // namespace

void checkDocumentAllows(QPDF& pdf, const StampJob& job, bool rewrite, const std::string& name) {
    const DocumentPermissions permissions = readPermissions(pdf);
    const bool signing = job.signing != nullptr;
    // Level 1 is refused before the rest because it rules out signing as well as stamping. Level 0
    // means the document is not certified.
    if (permissions.certification == 1) {
        refuse(name + " is certified" + (permissions.certifiedBy.empty() ? "" : " by \"" + permissions.certifiedBy + "\"") +
               " as allowing no changes: " + (signing ? "signing" : "stamping") +
               " it would break that certification");
    }
    // A stamp, and a cross-page seal's slices, are page content.
    if (permissions.certification != 0 && (!signing || job.across)) {
        refuse(name + " is certified as allowing " + allowedBy(permissions.certification) +
               ": a stamp on its pages would break that certification (sign it instead, with the seal as the "
               "signature's appearance)");
    }
    if (signing && job.signing->certify != 0 && permissions.signatures != 0) {
        refuse(name + " is signed already: only a document's first signature can certify it");
    }
    // This has to be settled on the document as it came: a rewritten one goes straight to
    // stampRead, which does not ask again.
    if (rewrite && permissions.signatures != 0 && !job.allowRewrite) {
        refuse(name + " is damaged (QPDF had to rebuild its cross-reference table) and carries " +
               std::to_string(permissions.signatures) + " signature(s): it cannot take an update, and writing it "
               "anew would break them (allow the rewrite to lose them)");
    }
}

SignatureAppearance markAppearance(QPDF& pdf, QPDFObjectHandle page, QPDFObjectHandle markForm, QPDFObjectHandle blend,
                                   const std::array<double, 6>& m, double width, double height,
                                   const std::string& clip) {
    SignatureAppearance appearance;
    appearance.page = page;
    // The mark's box, turned and placed: its corners' extent on the page.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    // All four corners are needed because a turned box has its extremes at any of them. With m =
    // {0, 1, -1, 0, 100, 50} and a 40 x 20 mark they land on (100, 50), (100, 90), (80, 50) and
    // (80, 90), so the rectangle is {80, 50, 100, 90}.
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {width, 0.0}, {0.0, height}, {width, height}}) {
        const double x = m[0] * u + m[2] * v + m[4], y = m[1] * u + m[3] * v + m[5];
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    appearance.rect = {x0, y0, x1, y1};
    // The appearance's box is the rectangle itself, so that a reader maps
    // it to the rectangle unscaled: its content is in the page's space.
    QPDFObjectHandle form = pdf.newStream("q\n" + clip + "/Ink gs\n" + pdfNumber(m[0]) + " " + pdfNumber(m[1]) + " " + pdfNumber(m[2]) +
                                          " " + pdfNumber(m[3]) + " " + pdfNumber(m[4]) + " " + pdfNumber(m[5]) +
                                          " cm\n/Seal Do\nQ\n");
    // The handle shares the stream's dictionary, so the keys set below go into the form itself.
    QPDFObjectHandle dictionary = form.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    // Four decimals, the same as pdf_stamp.cpp writes for a stamp annotation's /Rect, so that the
    // box and the rectangle round alike.
    for (const double v : appearance.rect) box.appendItem(QPDFObjectHandle::newReal(v, 4));
    dictionary.replaceKey("/BBox", box);
    // The names /Seal and /Ink must match those in the content stream above. There the clip comes
    // before `cm`, because its path is in the page's space and not in the mark's.
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Seal", markForm);
    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
    states.replaceKey("/Ink", blend);
    resources.replaceKey("/XObject", xobjects);
    resources.replaceKey("/ExtGState", states);
    dictionary.replaceKey("/Resources", resources);
    appearance.form = form;
    return appearance;
}

PreparedSigner::PreparedSigner(const SigningRequest& request)
    : ready_(std::async(std::launch::async, [&request] {
          Ready ready;
          // Failures are kept in the result, not thrown, so that take() can report them with the
          // right status. A fault found meanwhile in the document or the page list is therefore
          // reported first.
          try {
              ready.identity = loadSigner(request, !request.prepare);
              signing::checkSigner(ready.identity, std::time(nullptr), request.allowExpired);
              // The caller's reserve can only enlarge the room: with 9000 needed, a reserve of
              // 4000 leaves 9000 and one of 16000 gives 16000.
              ready.room = std::max(signing::signatureRoom(ready.identity, settingsOf(request)), request.reserve);
          } catch (const SigningError& error) {
              ready.problem = error.what();
          } catch (const std::bad_alloc&) {
              ready.outOfMemory = true;
          }
          return ready;
      })) {}

PreparedSigner::~PreparedSigner() {
    // The thread reads the request by reference, so an exception in stampRead before take() must
    // not outrun it. After take() the future is no longer valid and there is nothing to wait for.
    if (ready_.valid()) ready_.wait();
}

PreparedSigner::Ready PreparedSigner::take() {
    // get() empties the future, which is why take() works once only.
    Ready ready = ready_.get();
    if (ready.outOfMemory) throw std::bad_alloc();
    if (!ready.problem.empty()) badSigner(ready.problem);
    return ready;
}

void signAndWrite(StampJob& job, QPDF& pdf, IncrementalUpdate& update, const SignatureAppearance& appearance,
                  PreparedSigner& prepared, const std::function<void(std::string_view)>& readBack) {
    SigningRequest& request = *job.signing;
    const signing::SignerSettings settings = settingsOf(request);
    // Taken before the field is added, since the field needs the room, and a signer that cannot
    // sign should stop the job before that work.
    PreparedSigner::Ready ready = prepared.take();
    const SigningIdentity& signer = ready.identity;
    const std::size_t room = ready.room;

    SignatureFieldRequest fieldRequest;
    fieldRequest.fieldName = request.fieldName;
    fieldRequest.reason = request.reason;
    fieldRequest.location = request.location;
    fieldRequest.certify = request.certify;
    fieldRequest.contentsSize = room;
    fieldRequest.signingTime = std::time(nullptr);
    fieldRequest.page = appearance.page;
    fieldRequest.rect = appearance.rect;
    fieldRequest.appearance = appearance.form;
    const SignatureField field = addSignatureField(pdf, fieldRequest);
    for (const QPDFObjectHandle& changed : field.changed) update.change(changed);
    update.change(field.dictionary);
    // Results go into the request, not the job: a rewritten document is signed through a copy of
    // the job, from which only the output bytes and outcome are copied back, but whose `signing`
    // points to the same request.
    request.signedField = field.fieldName;

    // The update in memory, so that its byte ranges can be filled in.
    StampJob scratch;
    std::string bytes;
    long long at = 0;
    {
        OutputDocument memory(scratch);
        const IncrementalUpdate::Written written = update.write(memory);
        // The bytes are in `scratch.outputBytes` only after the commit.
        memory.commit();
        bytes = std::move(scratch.outputBytes);
        // Object offsets count from the PDF's header, which need not be the first byte. With the
        // header at 10 and the dictionary at 5000, it is found at index 5010 of `bytes`.
        at = written.headerOffset + written.offsets.at(field.dictionary.getObjGen());
    }
    const Placeholder placeholder = findPlaceholder(bytes, at);
    // The byte range is itself among the hashed bytes, so it is filled in before the digest is
    // taken. From here on, a change outside the placeholder would make the digest wrong.
    const std::string digest = fillByteRange(bytes, placeholder);
    if (request.prepare) {
        try {
            request.preparedDigest = signing::digestToSign(signer, digest);
        } catch (const SigningError& error) {
            badSigner(error.what());
        }
        readBack(bytes);
    } else {
        // The signature (the key's work, and a time-stamp server's answer)
        // is made while the document is read back: the read-back sees the
        // placeholder, and filling it in changes only the hex digits inside
        // the string that holds it. (Should no thread be had, it is made
        // after the read-back.)
        std::future<std::string> signature = std::async(std::launch::async | std::launch::deferred, [&] {
            return signing::signDigest(signer, digest, settings);
        });
        // If this throws, the future's destructor waits for a running signature before `signer`,
        // `digest` and `settings`, which it uses by reference, go out of scope. A deferred one is
        // dropped without running.
        readBack(bytes);
        std::string cms;
        try {
            // get() rethrows what the signing threw. Only a SigningError is reported as the
            // signer's fault; the rest goes on to stampPdf.
            cms = signature.get();
        } catch (const SigningError& error) {
            badSigner(error.what());
        }
        fillContents(bytes, placeholder, cms);
    }
    // The job's own output is first touched here, after the read-back has passed and any signature
    // is in place.
    OutputDocument out(job);
    out.write(bytes.data(), bytes.size());
    // Step one's digest beside the prepared PDF, written first: the two
    // appear together or the PDF does not.
    if (request.prepare && !request.digestPath.empty()) {
        try {
            base::replaceFile(request.digestPath, request.preparedDigest.data(), request.preparedDigest.size());
        } catch (const base::FileError& error) {
            stampFailure(KELVARION_ERROR_IO, std::string("signer.digest_path: ") + error.what());
        }
    }
    out.commit();
}

void completeSignature(CompletionJob& job) noexcept {
    reported(job, [&] {
        const std::string prepared = readWhole(job.inputPath);
        const std::string name = "\"" + job.inputPath + "\"";
        const signing::SignerSettings settings = settingsOf(job.signer);
        std::string completed;
        // A ready-made CMS is put in without loading a signer. A bare signature value still has to
        // be wrapped with the signer's certificate, so that is loaded, without asking for its key.
        if (job.valueIsCms) {
            completed = completePreparedPdf(prepared, name, [&](const std::string& digest) {
                return signing::completeWithCms(job.value, digest, settings);
            });
        } else {
            const SigningIdentity signer = loadSigner(job.signer, false);
            completed = completePreparedPdf(prepared, name, [&](const std::string& digest) {
                return signing::completeWithValue(signer, digest, job.value, settings);
            });
        }
        StampJob writing;
        writing.outputPath = job.outputPath;
        OutputDocument out(writing);
        out.write(completed.data(), completed.size());
        out.commit();
        // Set after the commit, so that OK means the completed document was written.
        job.status = KELVARION_OK;
    });
}

void verifySignatures(VerificationJob& job) noexcept {
    reported(job, [&] {
        const std::string bytes = readWhole(job.inputPath);
        signing::StorePtr trust;
        // Outside the try below on purpose of status: a trust file that fails with SigningError is
        // reported as a bad argument, not as a bad document.
        if (!job.trustPath.empty()) trust = signing::loadTrust(job.trustPath);
        // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
        // name: "in/a.pdf" and "a.pdf" both give "a.pdf".
        const std::string file = job.inputPath.substr(job.inputPath.find_last_of('/') + 1);
        VerificationReport report;
        try {
            report = verifyPdf(bytes, trust.get(), file);
        } catch (const SigningError& error) {
            stampFailure(KELVARION_ERROR_BAD_DOCUMENT, std::string("input: ") + error.what());
        }
        job.report = job.json ? verificationJson(report) : verificationText(report);
        // Signatures that do not hold are a result, not a failure: the status is still OK, and
        // callers have to look at `allValid`.
        job.allValid = report.allHold();
        job.status = KELVARION_OK;
    });
}

}  // namespace kelvarion::document
