// UTF-8 (the command line, JSON) <-> GBK (code page 936, what the library's
// exports take and give back), through iconv.
#pragma once

#include <string>

namespace kelvarion::cli {

// The number of UTF-16 units `utf8` takes; throws UsageError naming `what`
// when it is not valid UTF-8.
std::size_t utf16Length(const std::string& utf8, const std::string& what);

// Converts to GBK; a character with no GBK form is a UsageError that names it
// and `what` (the key or option it came from).
std::string utf8ToGbk(const std::string& utf8, const std::string& what);

// Converts GBK back to UTF-8; a byte sequence that is not GBK becomes "?".
std::string gbkToUtf8(const std::string& gbk);

}  // namespace kelvarion::cli
