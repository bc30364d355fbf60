/*
 * Packs the separate arguments of a seal into one SealParameters block and unpacks such a block
 * into a caller's output variables. The measurements travel as one run of doubles copied by
 * offset, while the texts are converted on the way in and back to GBK on the way out.
 */
#include "seal/seal_parameters.h"

#include <cstring>

#include "seal/convert_text.h"

namespace kelvarion::seal {

SealParameters buildSealParameters(const SealArguments& arguments) {
    SealParameters parameters;
    // Clears the padding between fields too, so no stray stack bytes remain in the block.
    std::memset(&parameters, 0, sizeof parameters);
    // Relies on the block holding kMeasurementCount consecutive doubles from this offset, in the
    // array's order; moving or inserting a field there would shift values without a compile error.
    std::memcpy(reinterpret_cast<uint8_t*>(&parameters) + kMeasurementsOffset,
                arguments.measurements.data(), sizeof(double) * kMeasurementCount);
    parameters.emblemNumber = arguments.emblemNumber;
    parameters.colour = arguments.colour;
    parameters.dpi = arguments.dpi;
    convertText(arguments.face, parameters.fontFace, kFaceCapacity);
    convertText(arguments.text1, parameters.text1, kTextCapacity);
    convertText(arguments.text2, parameters.text2, kTextCapacity);
    convertText(arguments.text3, parameters.text3, kTextCapacity);
    return parameters;
}

Measurements measurementsOf(const SealParameters& parameters) {
    Measurements measurements;
    std::memcpy(measurements.data(),
                reinterpret_cast<const uint8_t*>(&parameters) + kMeasurementsOffset,
                sizeof(double) * kMeasurementCount);
    return measurements;
}

// Every pointer in `outputs` for a number is written through untested, so the caller must supply
// them all, including one for each measurement.
void writeSealOutputs(const SealParameters& parameters, const SealOutputs& outputs) {
    const Measurements measurements = measurementsOf(parameters);
    for (std::size_t i = 0; i < kMeasurementCount; ++i) *outputs.measurements[i] = measurements[i];
    *outputs.emblemNumber = parameters.emblemNumber;
    *outputs.colour = parameters.colour;
    *outputs.dpi = parameters.dpi;
    fieldToGbk(parameters.fontFace, kFaceCapacity, outputs.face, 64);
    fieldToGbk(parameters.text1, kTextCapacity, outputs.text1, 512);
    fieldToGbk(parameters.text2, kTextCapacity, outputs.text2, 512);
    fieldToGbk(parameters.text3, kTextCapacity, outputs.text3, 512);
}

}  // namespace kelvarion::seal
