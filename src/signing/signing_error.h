// What signing and verification throw for a cause in their input (a wrong
// password, a key that does not match its certificate, an expired
// certificate, a time-stamp server that does not answer, a damaged
// signature): the message names the cause, and a command exits 2 on it.
// Other failures (memory, files that cannot be written) are std::exceptions
// of their own kinds.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvarion::signing {

class SigningError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kelvarion::signing
