// How the stamping module reports a failure from where it is found: a
// status of kelvarion_seal.h and a message naming the field ("input: ...",
// "pages: ...", "x: ..."), thrown and turned into the job's outcome at the
// module's entry.
#pragma once

#include <stdexcept>
#include <string>

#include "kelvarion_seal.h"

namespace kelvarion::document {

class StampError : public std::runtime_error {
public:
    StampError(kelvarion_status status, const std::string& message) : std::runtime_error(message), status_(status) {}
    kelvarion_status status() const { return status_; }

private:
    kelvarion_status status_;
};

[[noreturn]] inline void stampFailure(kelvarion_status status, const std::string& message) {
    throw StampError(status, message);
}

// The document is not one that can be stamped (not a PDF or image that can
// be read, encrypted, without pages).
[[noreturn]] inline void badDocument(const std::string& why) {
    stampFailure(KELVARION_ERROR_BAD_DOCUMENT, "input: " + why);
}

[[noreturn]] inline void badStampArgument(const std::string& field, const std::string& why) {
    stampFailure(KELVARION_ERROR_BAD_ARGUMENT, field + ": " + why);
}

}  // namespace kelvarion::document
