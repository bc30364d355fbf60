#include "cli/gbk_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/errors.h"

namespace kelvarion::cli {

namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter openConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw OperationError(std::string("iconv cannot convert ") + from + " to " + to);
    }
    return Converter(cd);
}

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

std::string describeCharacter(const std::string& s, std::size_t i) {
    char32_t cp = 0;
    const std::size_t n = decodeUtf8(s, i, cp);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the chain of operator+.
    std::string text = "\"";
    text.append(s, i, n);
    text.append("\" (").append(code).append(")");
    return text;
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

std::string utf8ToGbk(const std::string& utf8, const std::string& what) {
    utf16Length(utf8, what);  // rejects invalid UTF-8 before iconv sees it
    if (utf8.empty()) return {};
    Converter cd = openConverter("CP936", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &outPtr, &outLeft) ==
            static_cast<std::size_t>(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                const std::size_t at = static_cast<std::size_t>(in - utf8.data());
                throw UsageError(what + ": the character " + describeCharacter(utf8, at) +
                                 " has no GBK form");
            }
            throw OperationError(what + ": the text cannot be converted to GBK");
        }
    }
    out.resize(out.size() - outLeft);
    return out;
}

namespace {

// GBK into UTF-8. A byte that is not GBK becomes one "?" (and the
// conversion goes on after it), or, when `strict`, ends it with nothing.
std::optional<std::string> fromGbk(const std::string& gbk, bool strict) {
    if (gbk.empty()) return std::string();
    Converter cd = openConverter("UTF-8", "CP936");
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(gbk.data());
    std::size_t inLeft = gbk.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            if (strict) return std::nullopt;
            out.push_back('?');
            ++in;
            --inLeft;
        }
    }
    return out;
}

}  // namespace

std::string gbkToUtf8(const std::string& gbk) { return *fromGbk(gbk, false); }

std::optional<std::string> strictGbkToUtf8(const std::string& gbk) { return fromGbk(gbk, true); }

std::optional<std::string> tryUtf8ToGbk(const std::string& utf8) {
    try {
        return utf8ToGbk(utf8, "");
    } catch (const UsageError&) {
        return std::nullopt;
    }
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

std::u32string utf8CodePoints(const std::string& utf8) {
    std::u32string points;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(utf8, i, cp);
        if (n == 0) {
            cp = 0xFFFD;
            ++i;
        } else {
            i += n;
        }
        points.push_back(cp);
    }
    return points;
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
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace kelvarion::cli
