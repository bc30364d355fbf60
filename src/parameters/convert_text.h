// Code page 936 (GBK) <-> UTF-16 conversion of the texts of the parameter
// block: through iconv on Linux (code_page_posix.cpp), through
// MultiByteToWideChar / WideCharToMultiByte on Windows
// (code_page_windows.cpp). What stands in for bytes and units without a
// counterpart is the platform's: '?' on Linux; on Windows the system's own
// default characters (0xFF becomes U+F8F5, a unit of a pair without a GBK
// form one '?' each).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvarion::parameters {

// Converts a zero-terminated GBK text into a field of `capacity` UTF-16
// units: a null source is empty; a text of exactly `capacity` units keeps
// capacity - 1 of them; a longer one becomes empty. Every unit after the
// terminator is zero. Bytes that are not valid GBK are replaced (above).
void convertText(const char* source, char16_t* field, std::size_t capacity);

// GBK bytes -> UTF-16, invalid bytes replaced.
std::u16string gbkToUtf16(std::string_view gbk);

// UTF-16 -> GBK, units without a GBK form (and lone surrogates) replaced.
std::string utf16ToGbk(std::u16string_view text);

// The text of a fixed field: the units up to the first zero, or the whole
// field if it has none.
std::u16string_view fieldText(const char16_t* field, std::size_t capacity);

// The GBK form of a field as a host buffer of `bufferSize` bytes takes it
// with its zero byte: the empty text when it does not fit.
std::string fieldToGbk(const char16_t* field, std::size_t capacity, std::size_t bufferSize);

}  // namespace kelvarion::parameters
