// Code page 936 through iconv, which the C library provides.
#include <iconv.h>

#include "parameters/convert_text.h"

#include <algorithm>
#include <cerrno>

namespace kelvarion::parameters {
namespace {

// glibc names code page 936 "CP936"; "GBK" is the same table under its
// common name, kept as a fallback for other C libraries.
constexpr const char* kCodePage936[] = {"CP936", "GBK"};

// An iconv descriptor between code page 936 and UTF-16LE.
class Converter {
public:
    explicit Converter(bool toUtf16) {
        for (const char* name : kCodePage936) {
            handle_ = toUtf16 ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
            if (valid()) return;
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (valid()) iconv_close(handle_);
    }
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
};

// Runs iconv over `input`, appending to `output`. A sequence iconv cannot
// take is replaced by `replacement` (already in the target encoding) and
// `skip(input)` bytes of the input are passed over.
template <typename Skip>
bool convert(const Converter& converter, std::string_view input, std::string& output,
             std::string_view replacement, Skip skip) {
    if (!converter.valid()) return false;
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ (invalid or unmappable) and EINVAL (cut short at the end).
        output.append(replacement);
        const std::size_t n = std::min(inLeft, skip(std::string_view(in, inLeft)));
        in += n;
        inLeft -= n;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

}  // namespace

std::u16string gbkToUtf16(std::string_view gbk) {
    std::string bytes;
    const Converter converter(true);
    convert(converter, gbk, bytes, std::string_view("?\0", 2),
            [](std::string_view) { return std::size_t{1}; });
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return text;
}

std::string utf16ToGbk(std::u16string_view text) {
    std::string input(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        input[2 * i] = static_cast<char>(text[i] & 0xFF);
        input[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    std::string gbk;
    const Converter converter(false);
    convert(converter, input, gbk, "?", [](std::string_view rest) {
        // A whole surrogate pair without a GBK form is one character: one '?'.
        if (rest.size() >= 4) {
            const unsigned first = static_cast<uint8_t>(rest[0]) | (static_cast<uint8_t>(rest[1]) << 8);
            const unsigned second = static_cast<uint8_t>(rest[2]) | (static_cast<uint8_t>(rest[3]) << 8);
            if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000) return std::size_t{4};
        }
        return std::size_t{2};
    });
    return gbk;
}

}  // namespace kelvarion::parameters
