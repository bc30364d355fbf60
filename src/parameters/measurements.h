// The measurement table: the twenty lengths and angles of a seal under
// their names, in the order the parameter block (and MakeSeal) holds them,
// each with its kind and one line on what it measures. Every reader of a
// description by name (the UTF-8 interface's checks, a JSON description,
// option help) takes the names and kinds from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parameters/seal_parameters.h"

namespace kelvarion::parameters {

enum class MeasurementKind : int32_t {
    Size = 1,    // millimetres, not negative
    Offset = 2,  // millimetres, either sign
    Angle = 3,   // degrees
};

struct MeasurementField {
    const char* name;  // as the field of a description: "width"
    MeasurementKind kind;
    std::size_t blockOffset;  // where the double lies in SealParameters
    const char* help;
};

#define KELVARION_MEASUREMENT(field, kind, help) \
    MeasurementField { #field, MeasurementKind::kind, offsetof(SealParameters, field), help }

inline constexpr std::array<MeasurementField, kMeasurementCount> kMeasurementFields = {{
    KELVARION_MEASUREMENT(width, Size, "width of the seal, mm"),
    KELVARION_MEASUREMENT(height, Size, "height of the seal, mm"),
    KELVARION_MEASUREMENT(borderWidth, Size, "line width of the border, mm (0: no border)"),
    KELVARION_MEASUREMENT(text1CharWidth, Size, "character width of text1, mm"),
    KELVARION_MEASUREMENT(text1CharHeight, Size, "character height of text1, mm"),
    KELVARION_MEASUREMENT(text1Offset, Offset,
                          "position of text1, mm (round: from the border to the tops of the characters)"),
    KELVARION_MEASUREMENT(text1ArcAngle, Angle, "angle text1 spans along the arc, degrees"),
    KELVARION_MEASUREMENT(innerBorderGap, Size, "gap to a second, inner border, mm (0: none)"),
    KELVARION_MEASUREMENT(emblemSize, Size, "side of the emblem square, mm"),
    KELVARION_MEASUREMENT(barWidth, Size, "length of the centre bar, mm (0: none)"),
    KELVARION_MEASUREMENT(barPenWidth, Size, "line width of the centre bar, mm"),
    KELVARION_MEASUREMENT(barHeight, Size, "height of the centre box, mm (triangle, diamond)"),
    KELVARION_MEASUREMENT(barOffset, Offset, "how far the bar lies below its reference point, mm"),
    KELVARION_MEASUREMENT(text2CharWidth, Size, "character width of text2, mm"),
    KELVARION_MEASUREMENT(text2CharHeight, Size, "character height of text2, mm"),
    KELVARION_MEASUREMENT(text2Offset, Offset, "position of text2, mm"),
    KELVARION_MEASUREMENT(text3CharWidth, Size, "character width of text3, mm"),
    KELVARION_MEASUREMENT(text3CharHeight, Size, "character height of text3, mm"),
    KELVARION_MEASUREMENT(text3Offset, Offset, "position of text3, mm"),
    KELVARION_MEASUREMENT(text3ArcAngle, Angle,
                          "round seals: angle text3 spans along the lower arc, degrees (0: a straight line)"),
}};

#undef KELVARION_MEASUREMENT

// The measurements lie one double after the other from `width` on.
static_assert([] {
    for (std::size_t i = 0; i < kMeasurementCount; ++i) {
        if (kMeasurementFields[i].blockOffset != kMeasurementsOffset + i * sizeof(double)) return false;
    }
    return true;
}());

// The index of the measurement of that name, or kMeasurementCount.
constexpr std::size_t measurementIndex(std::string_view name) {
    for (std::size_t i = 0; i < kMeasurementCount; ++i) {
        if (name == kMeasurementFields[i].name) return i;
    }
    return kMeasurementCount;
}

}  // namespace kelvarion::parameters
