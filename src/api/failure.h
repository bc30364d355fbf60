// How the UTF-8 interface reports a failure inside the library: a status
// code and a message, thrown from where the fault is found and turned into
// the export's result by the guard around every export (api/exports.h).
#pragma once

#include <stdexcept>
#include <string>

#include "kelvarion_seal.h"

namespace kelvarion::api {

class Failure : public std::runtime_error {
public:
    Failure(kelvarion_status status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    kelvarion_status status() const { return status_; }

private:
    kelvarion_status status_;
};

[[noreturn]] inline void fail(kelvarion_status status, const std::string& message) {
    throw Failure(status, message);
}

// "text1: ..." for a bad argument naming its field.
[[noreturn]] inline void badArgument(const std::string& field, const std::string& why) {
    fail(KELVARION_ERROR_BAD_ARGUMENT, field + ": " + why);
}

}  // namespace kelvarion::api
