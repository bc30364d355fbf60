#include "api/seal_description.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "api/failure.h"
#include "api/presets.h"
#include "api/utf8.h"
#include "parameters/convert_text.h"
#include "parameters/measurements.h"

namespace kelvarion::api {

using parameters::kFaceCapacity;
using parameters::kMeasurementCount;
using parameters::kTextCapacity;

namespace {

using parameters::kMeasurementFields;
using Kind = parameters::MeasurementKind;

// A canvas length is twice a 32-bit count of pixels: anything from 2^30
// pixels on would wrap, and no canvas that large can be made anyway.
constexpr double kMaxPixels = 1073741824.0;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

void checkSize(const kelvarion_seal& seal) {
    const uint32_t size = seal.size;
    if (size < sizeof(kelvarion_seal)) {
        badArgument("size", std::to_string(size) + ", but a kelvarion_seal is " +
                                std::to_string(sizeof(kelvarion_seal)) +
                                " bytes (kelvarion_seal_init sets it)");
    }
    if (size > kMaxDescriptionSize) badArgument("size", std::to_string(size) + " is not the size of a kelvarion_seal");
    // A later version's description: its added fields must be unused.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&seal);
    for (uint32_t i = sizeof(kelvarion_seal); i < size; ++i) {
        if (bytes[i] != 0) {
            badArgument("size", std::to_string(size) + ": the description sets fields this version of the library "
                                                       "does not know (byte " + std::to_string(i) + " is not 0)");
        }
    }
}

// A UTF-8 text into a block field of `capacity` units (terminator included).
void convertField(const char* field, const char* text, char16_t* out, std::size_t capacity) {
    if (text == nullptr) return;
    std::u16string units;
    Utf8Error error{};
    const std::string_view bytes(text);
    if (!utf8ToUtf16(bytes, units, error)) {
        badArgument(field, "not UTF-8 (a bad sequence at byte " + std::to_string(error.offset) + ")");
    }
    if (units.size() > capacity - 1) {
        fail(KELVARION_ERROR_SIZE_LIMIT, std::string(field) + ": " + std::to_string(units.size()) +
                                             " UTF-16 units long; at most " + std::to_string(capacity - 1) +
                                             " fit");
    }
    std::copy(units.begin(), units.end(), out);
}

}  // namespace

SealRequest describeSeal(const kelvarion_seal* seal) {
    if (seal == nullptr) badArgument("seal", "null");
    checkSize(*seal);
    if (seal->shape < 1 || seal->shape > 7) {
        badArgument("shape", std::to_string(seal->shape) + " is not a shape (1 round ... 7 rectangle of three lines)");
    }
    if (seal->dpi == 0) badArgument("dpi", "0; at least 1 dot per inch");
    if (seal->colour > 0xFFFFFF) badArgument("colour", "past 0xFFFFFF: colours are 0xRRGGBB");

    SealRequest request;
    request.shape = seal->shape;
    request.emblem = seal->emblem;
    parameters::SealParameters& block = request.block;
    std::memset(&block, 0, sizeof block);

    double measurements[kMeasurementCount];
    for (std::size_t i = 0; i < kMeasurementCount; ++i) measurements[i] = measurementOf(*seal, i);
    // As the renderer converts them: dots per millimetre first.
    const double dotsPerMillimetre = static_cast<double>(seal->dpi) / 25.4;
    for (std::size_t i = 0; i < kMeasurementCount; ++i) {
        const double value = measurements[i];
        const char* name = kMeasurementFields[i].name;
        if (!std::isfinite(value)) badArgument(name, number(value) + " is not a finite number");
        switch (kMeasurementFields[i].kind) {
            case Kind::Angle:
                if (std::fabs(value) > 360.0) badArgument(name, number(value) + " degrees is beyond a full turn");
                break;
            case Kind::Size:
                if (value < 0) badArgument(name, number(value) + " mm; a size is not negative");
                [[fallthrough]];
            case Kind::Offset:
                if (std::fabs(value * dotsPerMillimetre) >= kMaxPixels) {
                    badArgument(name, number(value) + " mm is too large at " + std::to_string(seal->dpi) + " dpi");
                }
                break;
        }
    }
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
        if (std::trunc(measurements[i] * dotsPerMillimetre) < 1) {
            badArgument(kMeasurementFields[i].name, number(measurements[i]) + " mm is less than one pixel at " +
                                                  std::to_string(seal->dpi) + " dpi");
        }
    }
    std::memcpy(reinterpret_cast<uint8_t*>(&block) + parameters::kMeasurementsOffset, measurements,
                sizeof measurements);
    block.emblemNumber = seal->emblem;
    block.colour = colourRef(seal->colour);
    block.dpi = seal->dpi;
    convertField("face", seal->face, block.fontFace, kFaceCapacity);
    convertField("text1", seal->text1, block.text1, kTextCapacity);
    convertField("text2", seal->text2, block.text2, kTextCapacity);
    convertField("text3", seal->text3, block.text3, kTextCapacity);
    return request;
}

kelvarion_seal sealFromBlock(int32_t shape, const parameters::SealParameters& block, SealTexts& texts) {
    texts.face = utf16ToUtf8(parameters::fieldText(block.fontFace, kFaceCapacity));
    texts.text1 = utf16ToUtf8(parameters::fieldText(block.text1, kTextCapacity));
    texts.text2 = utf16ToUtf8(parameters::fieldText(block.text2, kTextCapacity));
    texts.text3 = utf16ToUtf8(parameters::fieldText(block.text3, kTextCapacity));
    kelvarion_seal seal{};
    seal.size = sizeof seal;
    seal.shape = shape;
    seal.face = texts.face.c_str();
    seal.text1 = texts.text1.c_str();
    seal.text2 = texts.text2.c_str();
    seal.text3 = texts.text3.c_str();
    const parameters::Measurements m = parameters::measurementsOf(block);
    for (std::size_t i = 0; i < kMeasurementCount; ++i) measurementOf(seal, i) = m[i];
    seal.emblem = block.emblemNumber;
    seal.colour = rgbOf(block.colour);
    seal.dpi = block.dpi;
    return seal;
}

}  // namespace kelvarion::api
