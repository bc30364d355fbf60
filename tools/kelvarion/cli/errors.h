// The two kinds of failure the command reports, and their exit codes.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace kelvarion::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;    // an operation failed: a file, the store, the library
inline constexpr int kExitBadUsage = 2;  // bad arguments or bad input: nothing was attempted

// Bad arguments or input (unknown key, value out of range, malformed JSON).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation that was attempted and failed.
class OperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A warning on standard error: the command goes on.
void warn(const std::string& message);

// "text" in double quotes, for messages.
inline std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// A number the way messages show it.
inline std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace kelvarion::cli
