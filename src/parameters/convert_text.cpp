/*
 * Moves texts between GBK strings and fixed UTF-16 fields, leaving the byte conversion itself to
 * the platform's code page functions.
 */
#include "parameters/convert_text.h"

#include <algorithm>

namespace kelvarion::parameters {

void convertText(const char* source, char16_t* field, std::size_t capacity) {
    // Cleared before the early returns, so each of them leaves an empty text.
    std::fill(field, field + capacity, u'\0');
    if (source == nullptr || capacity == 0) return;
    const std::u16string text = gbkToUtf16(source);
    // Too long for the field: the conversion fails as a whole.
    if (text.size() > capacity) return;
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, field);
}

std::u16string_view fieldText(const char16_t* field, std::size_t capacity) {
    const char16_t* end = std::find(field, field + capacity, u'\0');
    return {field, static_cast<std::size_t>(end - field)};
}

std::string fieldToGbk(const char16_t* field, std::size_t capacity, std::size_t bufferSize) {
    std::string gbk = utf16ToGbk(fieldText(field, capacity));
    // The extra 1 is the zero byte: 255 two-byte characters need 511 of 512 bytes.
    if (gbk.size() + 1 > bufferSize) gbk.clear();
    return gbk;
}

}  // namespace kelvarion::parameters
