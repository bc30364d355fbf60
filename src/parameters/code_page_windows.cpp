// Code page 936 through the system's own conversions, as Windows hosts
// convert their texts: MultiByteToWideChar and WideCharToMultiByte with
// flags 0, so bytes that are not GBK and units that have no GBK form take
// the system's default characters.
#include <windows.h>

#include <climits>

#include "parameters/convert_text.h"

namespace kelvarion::parameters {
namespace {

constexpr UINT kCodePage936 = 936;

}  // namespace

std::u16string gbkToUtf16(std::string_view gbk) {
    if (gbk.empty() || gbk.size() > INT_MAX) return {};
    const int size = static_cast<int>(gbk.size());
    const int units = ::MultiByteToWideChar(kCodePage936, 0, gbk.data(), size, nullptr, 0);
    if (units <= 0) return {};
    std::u16string text(static_cast<std::size_t>(units), u'\0');
    ::MultiByteToWideChar(kCodePage936, 0, gbk.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                          units);
    return text;
}

std::string utf16ToGbk(std::u16string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int count = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(kCodePage936, 0, units, count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string gbk(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(kCodePage936, 0, units, count, gbk.data(), bytes, nullptr, nullptr);
    return gbk;
}

}  // namespace kelvarion::parameters
