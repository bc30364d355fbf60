/*
 * Adds an unsigned signature field to a PDF held by QPDF, then works on the written file as plain
 * bytes to hash it and put the CMS in. The order matters: the field is added, the file written,
 * the placeholder found, the byte range filled, and the digest taken before the contents are. None
 * of the steps on bytes changes the file's length, so offsets found once stay true. Two-step
 * signing enters later through preparedPlaceholder, which finds the gap again from the /ByteRange
 * already stored in the file.
 */
#include "pdf_signing.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <cstdio>
#include <set>

#include "signing/cades_signature.h"
#include "signing/signing_error.h"

namespace kelvarion::document {

namespace {

// Widths of the numbers QPDF writes for the placeholder /ByteRange: wide
// enough for any offset a file can have, so that the real ranges fit.
constexpr long long kRangePlaceholder = 9999999999LL;

QPDFObjectHandle numberArray(const std::array<double, 4>& values) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const double v : values) array.appendItem(QPDFObjectHandle::newReal(v, 4));
    return array;
}

// Compares full field names, since the new field stands at the top level, where its /T is its full
// name. With Signature1 and Signature3 taken, the result is Signature2.
std::string freeFieldName(QPDF& pdf) {
    std::set<std::string> taken;
    QPDFAcroFormDocumentHelper form(pdf);
    if (form.hasAcroForm()) {
        for (QPDFFormFieldObjectHelper& field : form.getFormFields()) taken.insert(field.getFullyQualifiedName());
    }
    for (int n = 1;; ++n) {
        const std::string name = "Signature" + std::to_string(n);
        if (taken.count(name) == 0) return name;
    }
}

// A miss throws std::logic_error rather than SigningError, because the text searched is a
// dictionary that addSignatureField laid out itself.
std::size_t findAfter(const std::string& bytes, const char* what, std::size_t from) {
    const std::size_t at = bytes.find(what, from);
    if (at == std::string::npos) throw std::logic_error(std::string("the written signature dictionary has no ") + what);
    return at;
}

}  // namespace

// The handles refer to objects inside the QPDF, so edits made through local copies such as page
// and form change the document itself. New objects are not listed in changed; an object that was
// there before is listed when it, or something stored directly inside it, was altered.
SignatureField addSignatureField(QPDF& pdf, const SignatureFieldRequest& request) {
    SignatureField result;
    result.fieldName = request.fieldName.empty() ? freeFieldName(pdf) : request.fieldName;

    QPDFObjectHandle signature = QPDFObjectHandle::newDictionary();
    signature.replaceKey("/Type", QPDFObjectHandle::newName("/Sig"));
    signature.replaceKey("/Filter", QPDFObjectHandle::newName("/Adobe.PPKLite"));
    signature.replaceKey("/SubFilter", QPDFObjectHandle::newName("/ETSI.CAdES.detached"));
    QPDFObjectHandle range = QPDFObjectHandle::newArray();
    range.appendItem(QPDFObjectHandle::newInteger(0));
    for (int i = 0; i < 3; ++i) range.appendItem(QPDFObjectHandle::newInteger(kRangePlaceholder));
    signature.replaceKey("/ByteRange", range);
    // These zero bytes fix the room for the CMS: in hex with its brackets, a contentsSize of 8000
    // takes 16002 characters, and fillContents cannot enlarge it later.
    signature.replaceKey("/Contents", QPDFObjectHandle::newString(std::string(request.contentsSize, '\0')));
    signature.replaceKey("/M", QPDFObjectHandle::newString(pdfDate(request.signingTime)));
    if (!request.reason.empty()) signature.replaceKey("/Reason", QPDFObjectHandle::newUnicodeString(request.reason));
    if (!request.location.empty()) signature.replaceKey("/Location", QPDFObjectHandle::newUnicodeString(request.location));
    if (!request.contact.empty()) signature.replaceKey("/ContactInfo", QPDFObjectHandle::newUnicodeString(request.contact));
    if (request.certify != 0) {
        QPDFObjectHandle reference = QPDFObjectHandle::parse(
            "<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type /TransformParams /V /1.2 >> >>");
        reference.getKey("/TransformParams").replaceKey("/P", QPDFObjectHandle::newInteger(request.certify));
        signature.replaceKey("/Reference", QPDFObjectHandle::newArray({reference}));
    }
    // Made indirect so that the field's /V and the catalog's /Perms can point to one object, and
    // so that the caller can look up its written offset by object number.
    signature = pdf.makeIndirectObject(signature);
    result.dictionary = signature;

    // The field and its widget in one dictionary, printed and locked; one
    // without an appearance has no area (an invisible signature).
    QPDFObjectHandle appearance = request.appearance;
    const bool visible = appearance.isInitialized() && !appearance.isNull();
    QPDFObjectHandle widget = QPDFObjectHandle::newDictionary();
    widget.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    widget.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
    widget.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
    widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(result.fieldName));
    widget.replaceKey("/V", signature);
    widget.replaceKey("/F", QPDFObjectHandle::newInteger(4 | 128));
    widget.replaceKey("/P", request.page);
    // An invisible signature gets a rectangle of four zeros, whatever request.rect holds.
    widget.replaceKey("/Rect", numberArray(visible ? request.rect : std::array<double, 4>{}));
    if (visible) {
        QPDFObjectHandle appearances = QPDFObjectHandle::newDictionary();
        appearances.replaceKey("/N", appearance);
        widget.replaceKey("/AP", appearances);
    }
    widget = pdf.makeIndirectObject(widget);

    // On the page: the widget added to its annotations. An array that is an
    // object of its own changes, and the page does not.
    QPDFObjectHandle page = request.page;
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (annotations.isArray() && annotations.isIndirect()) {
        annotations.appendItem(widget);
        result.changed.push_back(annotations);
    } else {
        // A missing array, or one stored directly in the page, is rebuilt with its old entries in
        // order and the widget last; the page holds it, so the page is what changed.
        QPDFObjectHandle newAnnotations = QPDFObjectHandle::newArray();
        for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i) {
            newAnnotations.appendItem(annotations.getArrayItem(i));
        }
        newAnnotations.appendItem(widget);
        page.replaceKey("/Annots", newAnnotations);
        result.changed.push_back(page);
    }

    // In the form: the field listed, and signatures flagged.
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    // Which object counts as changed depends on where the form lives: a new form alters the
    // catalog that now points to it, an indirect one alters itself, and a direct one is part of
    // the catalog.
    if (!form.isDictionary()) {
        form = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        root.replaceKey("/AcroForm", form);
        result.changed.push_back(root);
    } else if (form.isIndirect()) {
        result.changed.push_back(form);
    } else {
        result.changed.push_back(root);
    }
    QPDFObjectHandle fields = form.getKey("/Fields");
    // An indirect /Fields array is an object of its own and is listed as well. Otherwise the new
    // array is stored in the form, which the step above has already accounted for.
    if (fields.isArray() && fields.isIndirect()) {
        fields.appendItem(widget);
        result.changed.push_back(fields);
    } else {
        QPDFObjectHandle newFields = QPDFObjectHandle::newArray();
        for (int i = 0; fields.isArray() && i < fields.getArrayNItems(); ++i) newFields.appendItem(fields.getArrayItem(i));
        newFields.appendItem(widget);
        form.replaceKey("/Fields", newFields);
    }
    form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));  // signatures exist; append only
    if (request.certify != 0) {
        QPDFObjectHandle perms = root.getKey("/Perms");
        // Other entries of /Perms are kept by working on a copy. The copy is stored in the
        // catalog, so the catalog is the object to list even where /Perms used to be indirect.
        perms = perms.isDictionary() ? perms.shallowCopy() : QPDFObjectHandle::newDictionary();
        perms.replaceKey("/DocMDP", signature);
        root.replaceKey("/Perms", perms);
        result.changed.push_back(root);
    }
    // Each changed object once.
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> once;
    for (QPDFObjectHandle& object : result.changed) {
        if (seen.insert(object.getObjGen()).second) once.push_back(object);
    }
    result.changed = std::move(once);
    return result;
}

Placeholder findPlaceholder(const std::string& bytes, long long objectOffset) {
    Placeholder at;
    const std::size_t start = static_cast<std::size_t>(objectOffset);
    const std::size_t end = findAfter(bytes, "endobj", start);
    const std::size_t range = findAfter(bytes, "/ByteRange", start);
    const std::size_t contents = findAfter(bytes, "/Contents", start);
    // The searches run on through the file, so a key found past this object's endobj belongs to
    // some other object and must not be filled in.
    if (range > end || contents > end) throw std::logic_error("the signature dictionary was not written as expected");
    at.rangeAt = findAfter(bytes, "[", range);
    // Both lengths include the closing delimiter: a "[" at 100 and a "]" at 139 give 40.
    at.rangeLength = findAfter(bytes, "]", at.rangeAt) + 1 - at.rangeAt;
    at.contentsAt = findAfter(bytes, "<", contents);
    at.contentsLength = findAfter(bytes, ">", at.contentsAt) + 1 - at.contentsAt;
    return at;
}

// The range has to be written before hashing, because the /ByteRange array lies inside the bytes
// the digest covers. With /Contents at 1000, 202 characters long, in a file of 1500 bytes, the
// text is [0 1000 1202 298].
std::string fillByteRange(std::string& bytes, const Placeholder& at) {
    const std::size_t after = at.contentsAt + at.contentsLength;
    char text[96];
    const int length = std::snprintf(text, sizeof text, "[0 %zu %zu %zu]", at.contentsAt, after, bytes.size() - after);
    if (length < 0 || static_cast<std::size_t>(length) > at.rangeLength) throw std::logic_error("the byte range does not fit");
    std::string filled(text, static_cast<std::size_t>(length));
    // Spaces before the closing bracket pad the array to its old length; a shorter text would
    // shift what follows and make the offsets just written wrong.
    filled.insert(filled.size() - 1, at.rangeLength - filled.size(), ' ');
    bytes.replace(at.rangeAt, at.rangeLength, filled);
    return signedBytesDigest(bytes, at);
}

// Leaves out the hex string together with its angle brackets, and uses only the contents position,
// so it also works on a Placeholder whose range position is unset.
std::string signedBytesDigest(const std::string& bytes, const Placeholder& at) {
    const std::string_view all(bytes);
    return signing::sha256({all.substr(0, at.contentsAt), all.substr(at.contentsAt + at.contentsLength)});
}

void fillContents(std::string& bytes, const Placeholder& at, std::string_view cms) {
    // Checked before the first write, so bytes stay as they were when this throws. Room for 100
    // bytes is 202 characters: a CMS of 100 bytes just fits, one of 101 would need 204.
    if (contentsTextSize(cms.size()) > at.contentsLength) {
        throw signing::SigningError("the signature (" + std::to_string(cms.size()) + " bytes) does not fit the room kept for it (" +
                                    std::to_string((at.contentsLength - 2) / 2) +
                                    " bytes; a signature completed with a time-stamp needs the time-stamp server named "
                                    "when it is prepared too, and a CMS from outside may need more room reserved)");
    }
    static const char digits[] = "0123456789ABCDEF";
    // Byte i becomes the two digits at 1 + 2i and 2 + 2i after the opening bracket. Digits beyond
    // the CMS are not touched, so the zeros there are those of the placeholder. The cast to
    // unsigned keeps the shift right for bytes from 0x80 up, such as 0xAB giving A and B.
    for (std::size_t i = 0; i < cms.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cms[i]);
        bytes[at.contentsAt + 1 + 2 * i] = digits[byte >> 4];
        bytes[at.contentsAt + 2 + 2 * i] = digits[byte & 15];
    }
}

}  // namespace kelvarion::document

namespace kelvarion::document {

namespace {

// Parses the file anew and returns the gap of its prepared signature, or throws SigningError if
// there is none or the file has grown since.
Placeholder preparedPlaceholder(const std::string& bytes, const std::string& name) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        // QPDF reads from this buffer without copying it, so bytes must outlive pdf, as it does
        // here.
        pdf.processMemoryFile(name.c_str(), bytes.data(), bytes.size());
    } catch (const std::exception& error) {
        throw signing::SigningError(name + " is not a PDF that can be read: " + error.what());
    }
    const std::vector<PdfSignature> signatures = readSignatures(pdf, bytes);
    const PdfSignature* prepared = nullptr;
    for (const PdfSignature& signature : signatures) {
        // The last match in form order wins. Signatures already completed have nonzero contents
        // and are passed over, so a document signed before can be prepared again.
        if (signature.rangeValid && signature.placeholder()) prepared = &signature;
    }
    if (prepared == nullptr) throw signing::SigningError(name + " has no prepared signature to complete");
    // The second range must end exactly at the end of the file: 1202 + 298 matches 1500 bytes, but
    // an update appended afterwards makes the file longer and is refused.
    if (prepared->signedEnd() != static_cast<long long>(bytes.size())) {
        throw signing::SigningError(name + " was changed after it was prepared: its prepared signature no longer covers "
                                           "the whole file");
    }
    // The range position stays 0 because /ByteRange is already filled; this Placeholder suits
    // signedBytesDigest and fillContents, but not fillByteRange.
    Placeholder at;
    at.contentsAt = static_cast<std::size_t>(prepared->range[1]);
    at.contentsLength = static_cast<std::size_t>(prepared->range[2] - prepared->range[1]);
    return at;
}

}  // namespace

std::string preparedDigest(const std::string& bytes, const std::string& name) {
    return signedBytesDigest(bytes, preparedPlaceholder(bytes, name));
}

std::string completePreparedPdf(const std::string& bytes, const std::string& name,
                                const std::function<std::string(const std::string& digest)>& complete) {
    const Placeholder at = preparedPlaceholder(bytes, name);
    // An exception from complete passes straight to the caller. The digest stays valid for the
    // finished file, since the CMS goes into the gap it leaves out.
    const std::string cms = complete(signedBytesDigest(bytes, at));
    // The CMS goes into a copy, so the prepared bytes remain available for another attempt if it
    // does not fit.
    std::string out = bytes;
    fillContents(out, at, cms);
    return out;
}

}  // namespace kelvarion::document
