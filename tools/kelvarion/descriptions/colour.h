// Seal colours: "#RRGGBB" or a name, to and from the library's COLORREF
// (0x00BBGGRR, red in the lowest byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvarion::cli {

// The COLORREF of "#RRGGBB" or of a colour name (case-insensitive); none for
// anything else.
std::optional<uint32_t> parseColour(const std::string& text);

// "#RRGGBB" for a COLORREF.
std::string formatColour(uint32_t colour);

// The colour names understood, comma-separated, for messages and help.
std::string colourNames();

}  // namespace kelvarion::cli
