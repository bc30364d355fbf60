/*
 * Reads what a parsed PDF says about its signatures and checks it against the raw bytes of the
 * same file. readSignatures walks the form's signature fields, copies out their descriptive
 * entries and tests whether the /ByteRange gap holds one hex string; readPermissions uses the same
 * DocMDP lookup to tell what a certified document permits. Unreadable dates come back as 0 and a
 * bad byte range as rangeProblem text, so callers must look at rangeValid before they rely on
 * range.
 */
#include "pdf_signatures.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <cstdio>
#include <ctime>

namespace kelvarion::document {

namespace {

// Both cases are taken, so 'b' and 'B' give 11; -1 marks a character that is no hex digit, which
// decodeHexString answers with false.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool pdfSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// The hex string bytes[from, to) ("<...>"), decoded; false unless it is one.
bool decodeHexString(std::string_view text, std::string& out) {
    if (text.size() < 2 || text.front() != '<' || text.back() != '>') return false;
    out.clear();
    out.reserve(text.size() / 2);
    // The first digit of a pair waits here until its partner comes, -1 meaning that none is
    // waiting, so white space may fall even between the two digits.
    int high = -1;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (pdfSpace(text[i])) continue;
        const int v = hexValue(text[i]);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    // An odd last digit counts as if a 0 followed it: the digits ABC decode to the bytes AB and
    // C0.
    if (high >= 0) out.push_back(static_cast<char>(high * 16));
    return true;
}

std::string stringOf(QPDFObjectHandle dictionary, const char* key) {
    QPDFObjectHandle value = dictionary.getKey(key);
    return value.isString() ? value.getUTF8Value() : std::string();
}

// The permission of the first DocMDP reference, or 0 when there is none, so that 0 tells callers
// the signature does not certify.
int docMdpPermission(QPDFObjectHandle signature) {
    QPDFObjectHandle references = signature.getKey("/Reference");
    if (!references.isArray()) return 0;
    for (int i = 0; i < references.getArrayNItems(); ++i) {
        QPDFObjectHandle reference = references.getArrayItem(i);
        if (!reference.isDictionary() || !reference.getKey("/TransformMethod").isNameAndEquals("/DocMDP")) continue;
        QPDFObjectHandle p = reference.getKey("/TransformParams").getKey("/P");
        // A /P that is missing or outside 1 to 3 counts as 2, the PDF default, so a /P of 7 gives
        // 2.
        return p.isInteger() && p.getIntValue() >= 1 && p.getIntValue() <= 3 ? static_cast<int>(p.getIntValue()) : 2;
    }
    return 0;
}

}  // namespace

// Empty contents count as a placeholder too, because the search finds no nonzero byte there
// either.
bool PdfSignature::placeholder() const { return contents.find_first_not_of('\0') == std::string::npos; }

long long pdfHeaderOffset(std::string_view head) {
    head = head.substr(0, 1024);
    // A "%PDF-" without digits, a dot and digits after it is passed over and the search goes on
    // one character later. The result 0 stands both for a header at the very start and for none
    // found.
    for (std::size_t at = head.find("%PDF-"); at != std::string::npos; at = head.find("%PDF-", at + 1)) {
        std::size_t i = at + 5;
        auto digits = [&] {
            const std::size_t start = i;
            while (i < head.size() && head[i] >= '0' && head[i] <= '9') ++i;
            return i > start;
        };
        // The digits lambda advances the shared index i, and the comma steps over the dot before
        // the second run: "%PDF-1.7" passes, "%PDF-1." does not.
        if (digits() && i < head.size() && head[i] == '.' && (++i, digits())) return static_cast<long long>(at);
    }
    return 0;
}

std::vector<PdfSignature> readSignatures(QPDF& pdf, std::string_view bytes) {
    std::vector<PdfSignature> signatures;
    QPDFAcroFormDocumentHelper form(pdf);
    if (!form.hasAcroForm()) return signatures;
    for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
        if (field.getFieldType() != "/Sig") continue;
        QPDFObjectHandle value = field.getInheritableFieldValue("/V");
        if (!value.isDictionary()) continue;
        PdfSignature signature;
        signature.fieldName = field.getFullyQualifiedName();
        signature.field = field.getObjectHandle();
        signature.dictionary = value;
        QPDFObjectHandle subFilter = value.getKey("/SubFilter");
        signature.subFilter = subFilter.isName() ? subFilter.getName() : "";
        signature.claimedTime = stringOf(value, "/M");
        signature.claimedSeconds = pdfDateSeconds(signature.claimedTime);
        signature.name = stringOf(value, "/Name");
        signature.reason = stringOf(value, "/Reason");
        signature.location = stringOf(value, "/Location");
        signature.certification = docMdpPermission(value);

        QPDFObjectHandle range = value.getKey("/ByteRange");
        const long long size = static_cast<long long>(bytes.size());
        bool integers = range.isArray() && range.getArrayNItems() == 4;
        // Stops at the first entry that is not a nonnegative integer, which leaves the later
        // entries of range at 0.
        for (int i = 0; integers && i < 4; ++i) {
            integers = range.getArrayItem(i).isInteger() && range.getArrayItem(i).getIntValue() >= 0;
            if (integers) signature.range[i] = range.getArrayItem(i).getIntValue();
        }
        // The gap from r[1] to r[2] needs at least two characters, for the angle brackets. In a
        // file of 1000 bytes, [0 400 600 400] leaves out 200 characters, which is room for 99
        // bytes in hex. The last length is compared with size - r[2] so that no sum can overflow.
        // A range that ends before the file does is still accepted; signedEnd shows where it
        // stops.
        const long long* r = signature.range;
        if (!integers) {
            signature.rangeProblem = "its /ByteRange is not four numbers";
        } else if (r[0] != 0 || r[1] <= 0 || r[2] <= r[1] + 1 || r[2] > size || r[3] > size - r[2]) {
            signature.rangeProblem = "its /ByteRange does not lie within the file from its start";
        } else if (!decodeHexString(bytes.substr(static_cast<std::size_t>(r[1]), static_cast<std::size_t>(r[2] - r[1])),
                                    signature.contents)) {
            signature.rangeProblem = "its /ByteRange leaves out more than the signature's /Contents";
        } else {
            signature.rangeValid = true;
        }
        // Without a usable gap, the string QPDF parsed stands in, so contents can be filled
        // although rangeValid is false.
        if (!signature.rangeValid) {
            QPDFObjectHandle contents = value.getKey("/Contents");
            if (contents.isString()) signature.contents = contents.getStringValue();
        }
        signatures.push_back(std::move(signature));
    }
    return signatures;
}

// Certification is taken from the catalog's /Perms; a DocMDP reference found in a field alone does
// not set it.
DocumentPermissions readPermissions(QPDF& pdf) {
    DocumentPermissions permissions;
    QPDFObjectHandle perms = pdf.getRoot().getKey("/Perms");
    if (perms.isDictionary()) {
        QPDFObjectHandle docMdp = perms.getKey("/DocMDP");
        if (docMdp.isDictionary()) {
            permissions.certification = docMdpPermission(docMdp);
            if (permissions.certification == 0) permissions.certification = 2;  // a DocMDP signature without /P
        }
    }
    QPDFAcroFormDocumentHelper form(pdf);
    if (form.hasAcroForm()) {
        for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
            if (field.getFieldType() != "/Sig" || !field.getInheritableFieldValue("/V").isDictionary()) continue;
            ++permissions.signatures;
            // The name comes from the first signed field, in form order, whose own dictionary has
            // a DocMDP reference.
            if (permissions.certification != 0 && permissions.certifiedBy.empty() &&
                docMdpPermission(field.getInheritableFieldValue("/V")) != 0) {
                permissions.certifiedBy = field.getFullyQualifiedName();
            }
        }
    }
    return permissions;
}

long long pdfDateSeconds(const std::string& date) {
    // D:YYYYMMDDHHmmSSOHH'mm'
    std::size_t i = date.rfind("D:", 0) == 0 ? 2 : 0;
    // A part that is absent altogether gives the fallback, one that breaks off after its first
    // digit gives -1. So "D:2026" reads as 1 January 2026 at midnight, while "D:20261" is
    // unreadable and yields 0.
    auto number = [&](int digits, int fallback) {
        int value = 0;
        for (int k = 0; k < digits; ++k, ++i) {
            if (i >= date.size() || date[i] < '0' || date[i] > '9') return k == 0 ? fallback : -1;
            value = value * 10 + (date[i] - '0');
        }
        return value;
    };
    std::tm tm{};
    tm.tm_year = number(4, -1) - 1900;
    tm.tm_mon = number(2, 1) - 1;
    tm.tm_mday = number(2, 1);
    tm.tm_hour = number(2, 0);
    tm.tm_min = number(2, 0);
    tm.tm_sec = number(2, 0);
    if (tm.tm_year < 0 || tm.tm_mon < 0 || tm.tm_mday < 1 || tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0) return 0;
    long long seconds = static_cast<long long>(timegm(&tm));
    if (i < date.size() && (date[i] == '+' || date[i] == '-')) {
        const int sign = date[i] == '+' ? 1 : -1;
        ++i;
        const int hours = number(2, 0);
        if (i < date.size() && date[i] == '\'') ++i;
        const int minutes = number(2, 0);
        // Local time ahead of UTC has a positive offset, hence the subtraction:
        // "D:20260101120000+08'00'" is 04:00 UTC, 1767240000. An offset with broken digits is left
        // out of the result.
        if (hours >= 0 && minutes >= 0) seconds -= sign * (hours * 3600LL + minutes * 60LL);
    }
    return seconds;
}

// Written in UTC with a closing Z, which pdfDateSeconds reads back without an offset.
std::string pdfDate(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &tm);
    return text;
}

}  // namespace kelvarion::document
