// LoadFromBase64: a template text handed back field by field.
#include <algorithm>
#include <array>
#include <cstring>

#include "exchange/template_exchange.h"
#include "kelvarion.h"

namespace kelvarion::exchange {
namespace {

bool allOutputsPresent(const int32_t* shape, const seal::SealOutputs& outputs) {
    return shape != nullptr && outputs.face != nullptr && outputs.text1 != nullptr &&
           outputs.text2 != nullptr && outputs.text3 != nullptr &&
           std::all_of(outputs.measurements.begin(), outputs.measurements.end(),
                       [](const double* p) { return p != nullptr; }) &&
           outputs.emblemNumber != nullptr && outputs.colour != nullptr &&
           outputs.dpi != nullptr;
}

}  // namespace

bool loadFromBase64(int32_t* shape, const char* text, const seal::SealOutputs& outputs) {
    if (text == nullptr || !allOutputsPresent(shape, outputs)) return false;
    if (strnlen(text, kTemplateTextLength + 1) != kTemplateTextLength) return false;
    // A text of 2376 characters decodes to at most 1782 bytes. It is a
    // template when its first "=" stands at index 2373 or 2374.
    uint8_t decoded[decodeCapacity(kTemplateTextLength)] = {};
    static_assert(sizeof decoded >= 1782 && sizeof decoded >= sizeof(TemplateBytes));
    if (decodeBase64(text, decoded) != sizeof(TemplateBytes)) return false;
    TemplateBytes bytes;
    std::memcpy(&bytes, decoded, sizeof bytes);

    // Every field is converted into local storage first, so that nothing
    // reaches the host unless all of it does.
    char face[64], text1[512], text2[512], text3[512];
    std::array<double, seal::kMeasurementCount> measurements;
    uint32_t emblemNumber, colour, dpi;
    seal::SealOutputs local{face, text1, text2, text3, {}, &emblemNumber, &colour, &dpi};
    for (std::size_t i = 0; i < seal::kMeasurementCount; ++i) local.measurements[i] = &measurements[i];
    seal::writeSealOutputs(bytes.parameters, local);

    *shape = bytes.shape;
    std::memcpy(outputs.face, face, std::strlen(face) + 1);
    std::memcpy(outputs.text1, text1, std::strlen(text1) + 1);
    std::memcpy(outputs.text2, text2, std::strlen(text2) + 1);
    std::memcpy(outputs.text3, text3, std::strlen(text3) + 1);
    for (std::size_t i = 0; i < seal::kMeasurementCount; ++i) *outputs.measurements[i] = measurements[i];
    *outputs.emblemNumber = emblemNumber;
    *outputs.colour = colour;
    *outputs.dpi = dpi;
    return true;
}

}  // namespace kelvarion::exchange

extern "C" KELVARION_API int32_t LoadFromBase64(
    int32_t* shape, const char* text, char* face, char* text1, char* text2, char* text3,
    double* width, double* height, double* borderWidth, double* text1CharWidth,
    double* text1CharHeight, double* text1Offset, double* text1ArcAngle, double* innerBorderGap,
    double* emblemSize, double* barWidth, double* barPenWidth, double* barHeight,
    double* barOffset, double* text2CharWidth, double* text2CharHeight, double* text2Offset,
    double* text3CharWidth, double* text3CharHeight, double* text3Offset, double* text3ArcAngle,
    uint32_t* emblemNumber, uint32_t* colour, uint32_t* dpi) {
    try {
        const kelvarion::seal::SealOutputs outputs{
            face, text1, text2, text3,
            {width, height, borderWidth, text1CharWidth, text1CharHeight, text1Offset,
             text1ArcAngle, innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight,
             barOffset, text2CharWidth, text2CharHeight, text2Offset, text3CharWidth,
             text3CharHeight, text3Offset, text3ArcAngle},
            emblemNumber, colour, dpi};
        return kelvarion::exchange::loadFromBase64(shape, text, outputs) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
