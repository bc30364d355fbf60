// The standard seals a company has, as descriptions to start from: the
// company seal and the contract, finance and invoice seals, each with the
// company's name and code (the same measurements as the kelvarion command's
// presets of those names).
#pragma once

#include <string_view>

#include "kelvarion_seal.h"

namespace kelvarion::api {

// Fills `seal` from the named preset with `name` and `code` as its texts;
// false for a name that is no preset (the seal is left as it was).
bool applyPreset(kelvarion_seal& seal, std::string_view preset, const char* name, const char* code);

// The presets' names, comma-separated, for messages.
const char* presetNames();

}  // namespace kelvarion::api
