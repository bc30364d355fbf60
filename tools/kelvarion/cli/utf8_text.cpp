/*
 * Walks text one UTF-8 sequence at a time with a strict decoder that every function here shares.
 * The decoder reports a length of 0 for a bad sequence, and each caller answers that in its own
 * way: by throwing, by returning false or by escaping the byte. Otherwise the length moves the
 * index on to the next sequence.
 */
#include "cli/utf8_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "cli/errors.h"

namespace kelvarion::cli {

namespace {

// Decodes one UTF-8 sequence at `i`; returns its length, 0 if it is invalid.
std::size_t decodeUtf8(const std::string& s, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    std::size_t n;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid; this test also keeps the loop below
    // from reading past the end.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::size_t utf16Length(const std::string& utf8, const std::string& what) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(utf8, i, cp);
        if (n == 0) throw UsageError(what + ": the text is not valid UTF-8");
        units += cp >= 0x10000 ? 2 : 1;
        i += n;
    }
    return units;
}

bool isUtf8(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(bytes, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string printable(const std::string& bytes, bool keepLineBreaks) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(bytes, i, cp);
        if (n == 0 || ((cp < 0x20 || cp == 0x7F) && !(keepLineBreaks && cp == '\n'))) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(bytes[i]));
            out += escape;
            // Only one byte is skipped, so the rest of a broken sequence is decoded afresh: the
            // bytes E2 82 41 come out as \xE2\x82A, with the A kept.
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace kelvarion::cli
