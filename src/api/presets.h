// Presets and the measurement table as the UTF-8 interface hands them out:
// the parameter layer's tables as C structs, and a new description made
// from a preset with its fields filled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvarion_seal.h"

namespace kelvarion::api {

// The interface's view of the tables; null past the last.
const kelvarion_preset* presetAt(std::size_t index);
const kelvarion_measurement* measurementAt(std::size_t index);

// The double of the measurement `index` in a description.
double& measurementOf(kelvarion_seal& seal, std::size_t index);
double measurementOf(const kelvarion_seal& seal, std::size_t index);

// A new description (malloc'd, its texts in the same block) from the named
// preset, with `fields` (name, value pairs ending in a null name) filled
// in; throws a Failure naming what is wrong.
kelvarion_seal* makePresetSeal(const char* preset, const char* const* fields, uint32_t flags);

}  // namespace kelvarion::api
