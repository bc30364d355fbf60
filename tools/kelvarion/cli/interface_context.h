// The command's context of the library's UTF-8 interface (kelvarion_seal.h):
// one for the process, made on first use and freed at exit.
#pragma once

#include <string>

#include "kelvarion_seal.h"

namespace kelvarion::cli {

// OperationError when the library cannot make one.
kelvarion_context* interfaceContext();

// The message of the context's last call, for the command's own.
std::string interfaceMessage();

// The PNG or BMP file of an image, or that BMP's Base64 text, from the
// library's encoders.
std::string imageFile(const kelvarion_image& image, kelvarion_file_format format);

}  // namespace kelvarion::cli
