// UTF-8 <-> UTF-16 for the texts of the UTF-8 interface. Decoding is
// strict: overlong forms, surrogates, code points past U+10FFFF and cut
// sequences are refused, with where they start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarion::api {

struct Utf8Error {
    std::size_t offset;  // byte where the bad sequence starts
};

// The UTF-16 form of `text`, or where it stops being UTF-8.
bool utf8ToUtf16(std::string_view text, std::u16string& out, Utf8Error& error);

// True when `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);

// The UTF-8 form of UTF-16 units; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// "U+20BB7 (𠮷)" for messages; control characters are named only by number.
std::string describeCodePoint(char32_t codePoint);

}  // namespace kelvarion::api
