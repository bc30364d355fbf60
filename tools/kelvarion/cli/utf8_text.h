// UTF-8 (the command line, JSON) <-> GBK (code page 936, what the library's
// exports take and give back), through iconv.
#pragma once

#include <optional>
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

// The UTF-8 form of GBK bytes; none if any sequence is not GBK.
std::optional<std::string> strictGbkToUtf8(const std::string& gbk);

// The GBK form of a UTF-8 text; none if it is not UTF-8 or holds a
// character that GBK lacks.
std::optional<std::string> tryUtf8ToGbk(const std::string& utf8);

// Whether the bytes are valid UTF-8.
bool isUtf8(const std::string& bytes);

// Code points of valid UTF-8 (call isUtf8 first).
std::u32string utf8CodePoints(const std::string& utf8);

// Makes any bytes printable UTF-8: valid UTF-8 is kept, every byte of an
// invalid sequence becomes \xNN, and control characters become \xNN too,
// so that a message never carries a broken sequence or a stray tab.
// With `keepLineBreaks` a line feed stays, for messages of several lines.
std::string printable(const std::string& bytes, bool keepLineBreaks = false);

}  // namespace kelvarion::cli
