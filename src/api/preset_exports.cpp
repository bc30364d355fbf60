// The UTF-8 interface's presets and measurement table.
#include "api/exports.h"
#include "api/presets.h"
#include "parameters/measurements.h"
#include "parameters/presets.h"

using namespace kelvarion;

extern "C" {

// Bounds the index of kelvarion_measurement_at: 0 to count - 1 give an entry, the count itself
// gives null.
KELVARION_SEAL_API size_t kelvarion_measurement_count(void) noexcept { return parameters::kMeasurementCount; }

KELVARION_SEAL_API const kelvarion_measurement* kelvarion_measurement_at(size_t index) noexcept {
    return api::measurementAt(index);
}

KELVARION_SEAL_API size_t kelvarion_preset_count(void) noexcept { return parameters::kPresetCount; }

// The entry lives in the static tables behind presetAt, so the caller must not free it.
KELVARION_SEAL_API const kelvarion_preset* kelvarion_preset_at(size_t index) noexcept { return api::presetAt(index); }

KELVARION_SEAL_API kelvarion_status kelvarion_seal_preset(kelvarion_context* context, const char* preset,
                                                         const char* const* fields, uint32_t flags,
                                                         kelvarion_seal** seal) noexcept {
    return api::guarded(context, [&] {
        // The output pointer is checked first; otherwise a seal could be allocated with nowhere to
        // hand it over.
        api::requireOutput(seal, "seal");
        *seal = api::makePresetSeal(preset, fields, flags);
    });
}

}  // extern "C"
