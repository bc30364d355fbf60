/*
 * Builds the fixed-layout seal block from host arguments and takes it apart again into host
 * buffers. Both directions treat the measurements as one run of doubles starting at `width`, so
 * their order in the struct and in the array must agree. Texts pass through convertText on the way
 * in and fieldToGbk on the way out.
 */
#include "parameters/seal_parameters.h"

#include <cstring>
#include <string>

#include "parameters/convert_text.h"

namespace kelvarion::parameters {

SealParameters buildSealParameters(const SealArguments& arguments) {
    SealParameters parameters;
    // Clears `reserved` as well, which nothing below assigns.
    std::memset(&parameters, 0, sizeof parameters);
    // One copy of 160 bytes fills 1600 to 1759, ending right where emblemNumber starts.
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

// writeSealOutputs follows every pointer without testing it, so this has to hold before it is
// called.
bool SealOutputs::complete() const {
    if (face == nullptr || text1 == nullptr || text2 == nullptr || text3 == nullptr ||
        emblemNumber == nullptr || colour == nullptr || dpi == nullptr) {
        return false;
    }
    for (double* p : measurements) {
        if (p == nullptr) return false;
    }
    return true;
}

namespace {

// Copies the zero byte too; the buffer needs size() + 1 bytes, which fieldToGbk has ensured for
// the sizes given below.
void copyText(const std::string& text, char* buffer) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace

void writeSealOutputs(const SealParameters& parameters, const SealOutputs& outputs) {
    // Everything that can fail is done before the first output is written,
    // so the host gets all of the fields or none.
    const std::string face = fieldToGbk(parameters.fontFace, kFaceCapacity, kFaceBufferSize);
    const std::string text1 = fieldToGbk(parameters.text1, kTextCapacity, kTextBufferSize);
    const std::string text2 = fieldToGbk(parameters.text2, kTextCapacity, kTextBufferSize);
    const std::string text3 = fieldToGbk(parameters.text3, kTextCapacity, kTextBufferSize);
    const Measurements measurements = measurementsOf(parameters);
    // From here on there are only plain copies, with no allocation that could throw halfway.
    for (std::size_t i = 0; i < kMeasurementCount; ++i) *outputs.measurements[i] = measurements[i];
    *outputs.emblemNumber = parameters.emblemNumber;
    *outputs.colour = parameters.colour;
    *outputs.dpi = parameters.dpi;
    copyText(face, outputs.face);
    copyText(text1, outputs.text1);
    copyText(text2, outputs.text2);
    copyText(text3, outputs.text3);
}

}  // namespace kelvarion::parameters
