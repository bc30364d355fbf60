// The command's context of the library's UTF-8 interface (kelvarion_seal.h):
// one for the process, made on first use, and the messages of its calls.
#pragma once

#include <string>

#include "kelvarion_seal.h"

namespace kelvarion::cli {

// The process's context; OperationError when the library cannot make one.
kelvarion_context* libraryContext();

// The message of the context's last failed call.
std::string libraryMessage();

}  // namespace kelvarion::cli
