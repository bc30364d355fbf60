/*
 * Fits the shared code of base/utf8 to the API: two loops run decode over a text and stop at the
 * first sequence it refuses, while the others turn UTF-16 or a single code point into text.
 */
#include "api/utf8.h"

#include "base/utf8.h"

#include <cstdint>
#include <cstdio>

namespace kelvarion::api {

using utf8::appendUtf8;
using utf8::decode;

bool utf8ToUtf16(std::string_view text, std::u16string& out, Utf8Error& error) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        // Kept because decode advances i. On failure `out` still holds the units converted before
        // this byte.
        const std::size_t start = i;
        char32_t c;
        if (!decode(text, i, c)) {
            error.offset = start;
            return false;
        }
        utf8::appendUtf16(out, c);
    }
    return true;
}

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    char32_t c;
    while (i < text.size()) {
        if (!decode(text, i, c)) return false;
    }
    return true;
}

std::string utf16ToUtf8(std::u16string_view text) { return utf8::fromUtf16(text); }

std::string describeCodePoint(char32_t codePoint) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(codePoint));
    std::string text = number;
    // U+4E2D gives "U+4E2D (中)", U+0085 the number alone.
    if (codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint < 0xA0)) {
        text += " (";
        appendUtf8(text, codePoint);
        text += ")";
    }
    return text;
}

}  // namespace kelvarion::api
