// UTF-8 as the command reads it (the command line, JSON files) and prints it.
#pragma once

#include <string>

namespace kelvarion::cli {

// The number of UTF-16 units `utf8` takes; throws UsageError naming `what`
// when it is not valid UTF-8.
std::size_t utf16Length(const std::string& utf8, const std::string& what);

// Whether the bytes are valid UTF-8.
bool isUtf8(const std::string& bytes);

// Makes any bytes printable UTF-8: valid UTF-8 is kept, every byte of an
// invalid sequence becomes \xNN, and control characters become \xNN too,
// so that a message never carries a broken sequence or a stray tab.
// With `keepLineBreaks` a line feed stays, for messages of several lines.
std::string printable(const std::string& bytes, bool keepLineBreaks = false);

}  // namespace kelvarion::cli
