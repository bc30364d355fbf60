/*
 * Appends JSON text straight to one string as the calls come in. Values, keys and opening brackets
 * first pass through separate(), which decides on the comma from a stack with one entry per open
 * container and a flag set by key(). Nesting is not checked: the caller must pair each begin with
 * its end and write a key before each value of an object.
 */
#include "dataset/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelvarion::dataset {

void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    first_.pop_back();
    return *this;
}

// The name goes through value(), so it gets its comma and escaping there; afterKey_ then keeps a
// comma from landing between the colon and the value.
JsonWriter& JsonWriter::key(std::string_view name) {
    value(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    out_ += '"';
    for (const char ch : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and be taken for
        // control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\t': out_ += "\\t"; break;
            case '\r': out_ += "\\r"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out_ += escaped;
                } else {
                    out_ += ch;
                }
        }
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
    separate();
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out_.append(digits, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(uint64_t number) {
    separate();
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out_.append(digits, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::number(double number, int decimals) {
    separate();
    if (!std::isfinite(number)) {
        out_ += "null";
        return *this;
    }
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, decimals);
    std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    // Only zeros after a point may go: with 2 decimals 2.50 becomes 2.5 and 3.00 becomes 3, but
    // with 0 decimals 100 stays 100.
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0') text.remove_suffix(1);
        if (text.back() == '.') text.remove_suffix(1);
    }
    // With 2 decimals -0.001 comes out as -0.00 and is cut to -0 above.
    if (text == "-0") text = "0";
    out_ += text;
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    out_ += json;
    return *this;
}

}  // namespace kelvarion::dataset
