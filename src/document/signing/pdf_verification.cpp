/*
 * Checks each signature of a PDF held in memory and turns the result into text or JSON. verifyPdf
 * wraps verifyReadablePdf, which opens the file with QPDF, gathers the signatures and rebuilds the
 * signed bytes of each from its byte range for the cryptographic check. Where a signature does not
 * reach the end of the file, the part up to its end is read as a second PDF and compare lists how
 * the full file differs from it. The check's own finding and the certification's view of those
 * differences set the verdict's problem, which stays empty when the signature holds. The two
 * formatting functions at the end work from the finished report alone.
 */
#include "pdf_verification.h"

#include "document/signing/pdf_signatures.h"  // (first: it sets up QPDF's headers)

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "signing/signing_error.h"

namespace kelvarion::document {

namespace {

using signing::SignatureFacts;
using signing::SigningError;

// `size` may be less than the length of `bytes`: that is how a signed revision, a prefix of the
// file, is opened. QPDF reads from the caller's buffer without copying it, so `bytes` must outlive
// `pdf` and stay unchanged.
void readPdf(QPDF& pdf, const char* name, const std::string& bytes, std::size_t size) {
    // QPDF prints warnings about damage it repairs to the error stream unless told not to.
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile(name, bytes.data(), size);
    } catch (const QPDFExc& error) {
        // A missing password gets its own message, since such a file is not damaged. QPDFExc is
        // itself a std::exception, so its handler has to stand first.
        if (error.getErrorCode() == qpdf_e_password) throw SigningError(std::string(name) + " is encrypted with a password");
        throw SigningError(std::string(name) + " is not a PDF that can be read: " + error.what());
    } catch (const std::exception& error) {
        throw SigningError(std::string(name) + " is not a PDF that can be read: " + error.what());
    }
}

// Joins the raw, still encoded bytes of the page's content streams. The comparison is therefore
// byte for byte: the same drawing compressed in another way counts as a change.
std::string contentOf(QPDFPageObjectHelper& page) {
    std::string content;
    for (QPDFObjectHandle& stream : page.getPageContents()) {
        // Raw data needs no decoding, so a filter QPDF does not know is no obstacle.
        const std::shared_ptr<Buffer> data = stream.getRawStreamData();
        content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        content.push_back('\n');
    }
    return content;
}

// An annotation as it can be told apart between two readings of the same
// file: its object (or its text, when it is direct).
std::string annotationKey(QPDFObjectHandle annotation) {
    // An object number and generation, such as "12 0", survive an appended update, so an untouched
    // annotation keeps its key. A direct annotation has only its text: if that is altered, the old
    // key is missing later and the new one appears, giving one removal and one addition.
    return annotation.isIndirect() ? annotation.getObjGen().unparse(' ') : annotation.unparseResolved();
}

// The name comes back with a leading space and in quotes, ready to be put behind a word in a
// message; a nameless field adds nothing, so the message stays well spaced.
std::string fieldNameOf(QPDFObjectHandle annotation) {
    QPDFFormFieldObjectHelper field(annotation);
    const std::string name = field.getFullyQualifiedName();
    return name.empty() ? "" : " \"" + name + "\"";
}

// A field reduced to what compare needs. `type` keeps its slash, as in "/Sig"; `value` is PDF
// syntax, the word "signed", or empty when there is no value.
struct FieldState {
    std::string type;
    std::string value;
};

// Keyed by fully qualified name, so two readings can be matched even if a field's object was
// replaced. Fields that share a name share one entry, the last one read.
std::map<std::string, FieldState> fieldsOf(QPDF& pdf) {
    std::map<std::string, FieldState> fields;
    QPDFAcroFormDocumentHelper form(pdf);
    if (!form.hasAcroForm()) return fields;
    for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
        // A value may sit on a parent field, so the lookup climbs the field tree rather than
        // reading the annotation's own dictionary.
        QPDFObjectHandle value = field.getInheritableFieldValue("/V");
        // A signature's value is a dictionary, of which only its presence matters here; other
        // values are compared as text.
        fields[field.getFullyQualifiedName()] = {field.getFieldType(),
                                                  value.isNull() ? "" : value.isDictionary() ? "signed" : value.unparseResolved()};
    }
    return fields;
}

// What changed from `before` to `after`, one line each, and whether a
// certification of permission `p` (1, 2, 3) allows all of it.
struct Changes {
    std::vector<std::string> lines;
    bool content = false;      // pages, page content, other objects of a page
    bool annotations = false;  // annotations other than signature widgets
    bool forms = false;        // field values, fields added
    bool signatures = false;   // signature fields added or signed
    // Level 0 means no certification, which forbids nothing. Level 1 refuses on a single line of
    // any kind, even a further signature. Levels 2 and 3 both refuse `content` and accept `forms`
    // and `signatures`; they differ only in `annotations`, which 2 refuses. A filled field plus a
    // new note thus passes 3 and fails 2.
    bool allowedBy(int p) const {
        if (p == 0) return true;
        if (p == 1) return lines.empty();
        if (content) return false;
        return p == 3 || !annotations;
    }
};

// Works in two passes: pages with their annotations first, then form fields by name. The second
// pass is needed because filling in a field can change its value while its widget stays the same
// object. Pages are paired by position, so one inserted at the front also makes the pages behind
// it differ from their partners.
Changes compare(QPDF& before, QPDF& after) {
    Changes changes;
    std::vector<QPDFPageObjectHelper> oldPages = QPDFPageDocumentHelper(before).getAllPages();
    std::vector<QPDFPageObjectHelper> newPages = QPDFPageDocumentHelper(after).getAllPages();
    if (newPages.size() != oldPages.size()) {
        changes.content = true;
        // The counts are unsigned, so they are converted before subtracting: 2 pages after 3 must
        // give -1, not a huge number. The sign then picks the wording.
        const long long difference = static_cast<long long>(newPages.size()) - static_cast<long long>(oldPages.size());
        changes.lines.push_back(difference > 0 ? std::to_string(difference) + " page(s) added"
                                               : std::to_string(-difference) + " page(s) removed");
    }
    // Only positions present in both readings can be compared; the surplus is covered by the line
    // on the page count.
    const std::size_t common = std::min(oldPages.size(), newPages.size());
    for (std::size_t i = 0; i < common; ++i) {
        const std::string number = std::to_string(i + 1);
        if (contentOf(oldPages[i]) != contentOf(newPages[i])) {
            changes.content = true;
            changes.lines.push_back("page " + number + ": its content changed");
        }
        // Keys of both readings are kept so that the difference can be taken both ways: new ones
        // while reading the later page, missing ones afterwards.
        std::set<std::string> earlier;
        for (QPDFAnnotationObjectHelper& annotation : oldPages[i].getAnnotations()) {
            earlier.insert(annotationKey(annotation.getObjectHandle()));
        }
        std::set<std::string> later;
        for (QPDFAnnotationObjectHelper& helper : newPages[i].getAnnotations()) {
            QPDFObjectHandle annotation = helper.getObjectHandle();
            const std::string key = annotationKey(annotation);
            later.insert(key);
            if (earlier.count(key) != 0) continue;
            QPDFObjectHandle subtype = annotation.getKey("/Subtype");
            // QPDF's names begin with a slash, which is dropped for the message: "/Widget" becomes
            // "Widget".
            const std::string kind = subtype.isName() ? subtype.getName().substr(1) : "unknown";
            // Widget is the subtype for form fields of every type, so the field type decides
            // whether this one belongs to a signature. The distinction matters at level 1 no more
            // than any other, but keeps signing apart from form changes.
            const bool signatureWidget = kind == "Widget" && QPDFFormFieldObjectHelper(annotation).getFieldType() == "/Sig";
            if (signatureWidget) {
                changes.signatures = true;
                changes.lines.push_back("page " + number + ": signature field" + fieldNameOf(annotation) + " added");
            } else {
                (kind == "Widget" ? changes.forms : changes.annotations) = true;
                changes.lines.push_back("page " + number + ": " + kind + " annotation added" + fieldNameOf(annotation));
            }
        }
        for (const std::string& key : earlier) {
            if (later.count(key) == 0) {
                // Only the key of a removed annotation was kept, not its kind, so a removal counts
                // as an annotation change whatever it was, and level 2 refuses it.
                changes.annotations = true;
                changes.lines.push_back("page " + number + ": an annotation removed");
            }
        }
    }
    const std::map<std::string, FieldState> oldFields = fieldsOf(before), newFields = fieldsOf(after);
    for (const auto& [name, state] : newFields) {
        const auto old = oldFields.find(name);
        if (state.type == "/Sig") {
            // Reports the step from unsigned to signed, including a field that did not exist
            // before. A field added and signed in one update therefore gives two lines, one from
            // its page and one from here.
            if (state.value == "signed" && (old == oldFields.end() || old->second.value != "signed")) {
                changes.signatures = true;
                changes.lines.push_back("signature field \"" + name + "\" signed");
            }
            // Signature fields stay out of the form checks below, so signing is never listed as
            // filling in a form.
            continue;
        }
        if (old == oldFields.end()) {
            changes.forms = true;
            changes.lines.push_back("form field \"" + name + "\" added");
        } else if (old->second.value != state.value) {
            changes.forms = true;
            changes.lines.push_back("form field \"" + name + "\" filled in or changed");
        }
    }
    for (const auto& [name, state] : oldFields) {
        if (newFields.count(name) == 0) {
            // Losing a field is filed as a content change, not a form change, so every
            // certification level refuses it.
            changes.content = true;
            changes.lines.push_back("form field \"" + name + "\" removed");
        }
    }
    return changes;
}

// Each appended update ends with its own end-of-file marker, so the markers from `end` onwards are
// counted. The signed revision's own marker lies before `end` and is left out. The step of 5 is
// the marker's length.
int updatesAfter(const std::string& bytes, long long end) {
    int count = 0;
    for (std::size_t at = bytes.find("%%EOF", static_cast<std::size_t>(end)); at != std::string::npos;
         at = bytes.find("%%EOF", at + 5)) {
        ++count;
    }
    return count;
}

// Zero stands for an unknown time and gives an empty text. For example, 86400 gives "1970-01-02
// 00:00:00 UTC", 23 characters, which fits the buffer with its terminator. gmtime_r fills the
// local `tm`, so no static storage is shared between threads.
std::string readableDate(long long seconds) {
    if (seconds == 0) return "";
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

const char* chainWord(SignatureFacts::Chain chain) {
    switch (chain) {
        case SignatureFacts::Chain::Trusted: return "trusted";
        case SignatureFacts::Chain::Untrusted: return "untrusted";
        default: return "not checked";
    }
}

// The length of the well-formed UTF-8 sequence at text[i], 0 if none.
std::size_t utf8Length(const std::string& text, std::size_t i) {
    // Reading past the end yields 0, which is not a continuation byte, so a sequence cut off by
    // the end of the text is rejected without a separate length check.
    const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned c = byte(i);
    if (c < 0x80) return 1;
    // The lead byte fixes the length. C0, C1 and F5 upwards cannot begin a valid sequence, nor can
    // a lone continuation byte (80 to BF), so they give 0.
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    const unsigned second = byte(i + 1);
    // Some lead bytes narrow the range of the second byte. E0 80 80 has the right shape, but its
    // second byte is below A0, so it is refused as overlong.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second >= 0x90)) {
        return 0;  // overlong, a surrogate, past U+10FFFF
    }
    return length;
}

// A JSON string of `text`; bytes that are not UTF-8 (a document's names
// may hold any) become U+FFFD.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            out += "\\ufffd";
            // Only the bad byte is skipped, so a valid character right after it survives: the
            // bytes C3 28 become U+FFFD followed by "(".
            ++i;
            continue;
        }
        if (length > 1) {
            // A multi-byte character is copied whole, as JSON allows it unescaped.
            out.append(text, i, length);
            i += length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Declared ahead because verifyPdf stands before the definition; the unnamed namespace reopened
// below is the same one.
VerificationReport verifyReadablePdf(const std::string& bytes, X509_STORE* trust, const std::string& fileName);

}  // namespace

VerificationReport verifyPdf(const std::string& bytes, X509_STORE* trust, const std::string& fileName) {
    // QPDF reads objects as they are used: damage it finds then is the
    // document's, said as such.
    try {
        return verifyReadablePdf(bytes, trust, fileName);
    } catch (const SigningError&) {
        // These already carry a message meant for the user, so they go on unchanged instead of
        // reaching the general handler below.
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the document, so it must not be reported as
        // damage to it.
        throw;
    } catch (const std::exception& error) {
        throw SigningError("\"" + fileName + "\" is not a PDF whose signatures can be read: " + error.what());
    }
}

namespace {

// Builds one verdict per signature, in the order readSignatures gives them. A signature that fails
// gets a problem and the loop goes on; an exception outside the comparison of revisions ends the
// whole verification.
VerificationReport verifyReadablePdf(const std::string& bytes, X509_STORE* trust, const std::string& fileName) {
    VerificationReport report;
    report.file = fileName;
    report.size = static_cast<long long>(bytes.size());
    report.trustGiven = trust != nullptr;
    QPDF pdf;
    readPdf(pdf, ("\"" + fileName + "\"").c_str(), bytes, bytes.size());
    // A file encrypted without needing a password to open gets through readPdf, so encryption is
    // tested again here.
    if (pdf.isEncrypted()) throw SigningError("\"" + fileName + "\" is encrypted; its signatures are not checked here");
    for (PdfSignature& signature : readSignatures(pdf, bytes)) {
        SignatureVerdict verdict;
        verdict.fieldName = signature.fieldName;
        // Drops the slash of the PDF name. The test for empty is needed because substr(1) on an
        // empty string throws.
        verdict.subFilter = signature.subFilter.empty() ? "" : signature.subFilter.substr(1);
        // A time that could be parsed is shown in one fixed form; otherwise the document's own
        // text is shown as it stands.
        verdict.claimedTime = signature.claimedSeconds != 0 ? readableDate(signature.claimedSeconds) : signature.claimedTime;
        verdict.name = signature.name;
        verdict.reason = signature.reason;
        verdict.location = signature.location;
        verdict.certification = signature.certification;
        std::copy(std::begin(signature.range), std::end(signature.range), std::begin(verdict.range));
        verdict.rangeValid = signature.rangeValid;
        // The code below uses the range as offsets into `bytes`, so a bad range has to end the
        // work on this signature here.
        if (!signature.rangeValid) {
            verdict.problem = signature.rangeProblem;
            report.signatures.push_back(std::move(verdict));
            continue;
        }
        if (signature.placeholder()) {
            verdict.problem = "it is prepared but not signed (its /Contents is empty)";
            report.signatures.push_back(std::move(verdict));
            continue;
        }
        const long long* r = signature.range;
        // The signed bytes are the two parts around the gap that holds the signature itself. With
        // a range of [0 840 9032 500], bytes 0 to 839 and 9032 to 9531 are joined, giving 1340
        // bytes to digest.
        std::string signedBytes = bytes.substr(0, static_cast<std::size_t>(r[1]));
        signedBytes.append(bytes, static_cast<std::size_t>(r[2]), static_cast<std::size_t>(r[3]));
        verdict.facts = signing::checkSignature(signature.contents, signedBytes, trust, signature.claimedSeconds);
        const long long end = signature.signedEnd();
        verdict.wholeDocument = end == report.size;
        if (!verdict.wholeDocument) {
            verdict.laterUpdates = updatesAfter(bytes, end);
            try {
                // The file as it stood when signed, opened as a prefix of the same buffer. `pdf`
                // holds the full file, so the differences are what was appended later.
                QPDF revision;
                readPdf(revision, "the signed revision", bytes, static_cast<std::size_t>(end));
                const Changes changes = compare(revision, pdf);
                verdict.laterChanges = changes.lines;
                verdict.changesAllowed = changes.allowedBy(signature.certification);
            } catch (const std::exception& error) {
                verdict.laterChanges.push_back(std::string("the signed revision cannot be read: ") + error.what());
            }
        }
        // A failure of the signature itself comes before one of the certification: if both apply,
        // only the first is named, while `laterChanges` still lists the changes.
        if (!verdict.facts.problem.empty()) {
            verdict.problem = verdict.facts.problem;
        } else if (!verdict.changesAllowed) {
            verdict.problem = signature.certification == 1
                                  ? "the document is certified as allowing no changes, and later updates changed it"
                                  : "later updates made changes that the document's certification does not allow";
        }
        report.signatures.push_back(std::move(verdict));
    }
    return report;
}

}  // namespace

// Sections appear only when their facts exist: signer, CMS and chain lines need a parsed
// signature, the others their own value. A report without signatures is one line and skips the
// closing summary.
std::string verificationText(const VerificationReport& report) {
    std::string out;
    if (report.signatures.empty()) return "\"" + report.file + "\" has no signatures\n";
    int number = 0;
    for (const SignatureVerdict& s : report.signatures) {
        const SignatureFacts& f = s.facts;
        out += "Signature " + std::to_string(++number) + " (" + s.fieldName + "): " +
               (s.holds() ? "valid" : "INVALID: " + s.problem) + "\n";
        if (f.parsed) {
            out += "  signer:      " + f.signer + " (" + f.signerSubject + ")\n";
            out += "  issuer:      " + f.issuer + "\n";
            out += "  algorithm:   " + f.keyAlgorithm + " with " + f.digestAlgorithm + ", " + s.subFilter + "\n";
        }
        if (!s.claimedTime.empty()) out += "  signed at:   " + s.claimedTime + " (claimed by the signer)\n";
        if (f.timestamp) {
            out += "  time-stamp:  " + f.timestamp->time + (f.timestamp->authority.empty() ? "" : " by " + f.timestamp->authority) +
                   (f.timestamp->problem.empty() ? "" : " (" + f.timestamp->problem + ")") + "\n";
        }
        if (s.certification != 0) {
            // The level indexes this table directly, so it must lie within 0 to 3; entry 0 only
            // fills the place, as the test above excludes it.
            static const char* const allowed[] = {"", "no changes", "form filling and signing",
                                                  "form filling, signing and annotations"};
            out += "  certifies:   the document, allowing " + std::string(allowed[s.certification]) + "\n";
        }
        // Four numbers of up to 20 characters, with spaces, brackets and terminator, need 86 bytes
        // at most.
        char range[128];
        std::snprintf(range, sizeof range, "[%lld %lld %lld %lld]", s.range[0], s.range[1], s.range[2], s.range[3]);
        out += "  byte range:  " + std::string(range) +
               (s.wholeDocument ? ", the whole document" : ", up to byte " + std::to_string(s.range[2] + s.range[3]) +
                                                               " of " + std::to_string(report.size)) + "\n";
        if (f.parsed) {
            out += std::string("  CMS:         ") + (f.digestMatches ? "digest matches" : "DIGEST MISMATCH") + ", " +
                   (f.signatureValid ? "signature verifies" : "SIGNATURE DOES NOT VERIFY") + "\n";
            out += std::string("  chain:       ") + chainWord(f.chain) +
                   (f.chainProblem.empty() ? "" : " (" + f.chainProblem + ")") + "\n";
        }
        // With an invalid range no later updates were looked for, so a count of 0 would mislead.
        if (!s.wholeDocument && s.rangeValid) {
            out += "  later:       " + std::to_string(s.laterUpdates) + " update(s) after it" +
                   (s.laterChanges.empty() ? ", changing nothing that is shown or filled in" : "") + "\n";
            for (const std::string& line : s.laterChanges) out += "               " + line + "\n";
        }
    }
    out += report.allHold() ? "Every signature holds.\n" : "Not every signature holds.\n";
    return out;
}

// Unlike the text, a report without signatures keeps the full shape here: "signatures" is an empty
// array and "allValid" is false. Each signature has the same keys, with null for a missing
// problem, signing time, time-stamp or certification, so a reader need not test for absent keys.
std::string verificationJson(const VerificationReport& report) {
    std::string out = "{\"file\":" + jsonString(report.file) + ",\"size\":" + std::to_string(report.size) +
                      ",\"allValid\":" + (report.allHold() ? "true" : "false") + ",\"signatures\":[";
    for (std::size_t i = 0; i < report.signatures.size(); ++i) {
        const SignatureVerdict& s = report.signatures[i];
        const SignatureFacts& f = s.facts;
        if (i != 0) out += ",";
        out += "{\"field\":" + jsonString(s.fieldName) + ",\"valid\":" + (s.holds() ? "true" : "false") +
               ",\"problem\":" + (s.problem.empty() ? "null" : jsonString(s.problem)) +
               ",\"signer\":" + jsonString(f.signer) + ",\"subject\":" + jsonString(f.signerSubject) +
               ",\"issuer\":" + jsonString(f.issuer) + ",\"keyAlgorithm\":" + jsonString(f.keyAlgorithm) +
               ",\"digestAlgorithm\":" + jsonString(f.digestAlgorithm) + ",\"subFilter\":" + jsonString(s.subFilter) +
               ",\"signingTime\":" + (s.claimedTime.empty() ? "null" : jsonString(s.claimedTime)) + ",\"timestamp\":";
        if (f.timestamp) {
            // The time-stamp's validity is read from its problem alone; the wording of that
            // problem appears only in the text form.
            out += "{\"time\":" + jsonString(f.timestamp->time) + ",\"authority\":" + jsonString(f.timestamp->authority) +
                   ",\"valid\":" + (f.timestamp->problem.empty() ? "true" : "false") + "}";
        } else {
            out += "null";
        }
        out += ",\"certification\":" + (s.certification == 0 ? std::string("null") : std::to_string(s.certification)) +
               ",\"byteRange\":[" + std::to_string(s.range[0]) + "," + std::to_string(s.range[1]) + "," +
               std::to_string(s.range[2]) + "," + std::to_string(s.range[3]) + "]" +
               ",\"wholeDocument\":" + (s.wholeDocument ? "true" : "false") +
               ",\"digestMatches\":" + (f.digestMatches ? "true" : "false") +
               ",\"signatureVerifies\":" + (f.signatureValid ? "true" : "false") + ",\"chain\":" + jsonString(chainWord(f.chain)) +
               ",\"laterUpdates\":" + std::to_string(s.laterUpdates) + ",\"laterChanges\":[";
        for (std::size_t k = 0; k < s.laterChanges.size(); ++k) out += (k == 0 ? "" : ",") + jsonString(s.laterChanges[k]);
        out += "]}";
    }
    return out + "]}\n";
}

}  // namespace kelvarion::document
