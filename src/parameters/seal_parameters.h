// The seal parameter block: the one description of a seal's content and
// geometry. It is rendered, stored in template records and exchanged as
// Base64 byte for byte, so its layout is fixed here once, little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvarion::parameters {

enum class SealShape : int32_t {
    Round = 1,
    Triangle = 2,
    Diamond = 3,
    RectangleOneLine = 4,
    RectangleTwoLines = 5,
    RectangleTwoColumns = 6,
    RectangleThreeLines = 7,
};

inline constexpr std::size_t kFaceCapacity = 32;  // UTF-16 units, terminator included
inline constexpr std::size_t kTextCapacity = 256;
inline constexpr std::size_t kMeasurementCount = 20;

#pragma pack(push, 1)
struct SealParameters {
    char16_t fontFace[kFaceCapacity];
    char16_t text1[kTextCapacity];
    char16_t text2[kTextCapacity];
    char16_t text3[kTextCapacity];
    // The twenty measurements, millimetres and degrees, in argument order.
    double width;
    double height;
    double borderWidth;
    double text1CharWidth;
    double text1CharHeight;
    double text1Offset;
    double text1ArcAngle;
    double innerBorderGap;
    double emblemSize;
    double barWidth;
    double barPenWidth;
    double barHeight;
    double barOffset;
    double text2CharWidth;
    double text2CharHeight;
    double text2Offset;
    double text3CharWidth;
    double text3CharHeight;
    double text3Offset;
    double text3ArcAngle;
    uint32_t emblemNumber;
    uint32_t colour;  // 0x00BBGGRR
    uint32_t dpi;
    uint8_t reserved[4];
};
#pragma pack(pop)

static_assert(sizeof(SealParameters) == 1776);
static_assert(offsetof(SealParameters, fontFace) == 0);
static_assert(offsetof(SealParameters, text1) == 64);
static_assert(offsetof(SealParameters, text2) == 576);
static_assert(offsetof(SealParameters, text3) == 1088);
static_assert(offsetof(SealParameters, width) == 1600);
static_assert(offsetof(SealParameters, height) == 1608);
static_assert(offsetof(SealParameters, borderWidth) == 1616);
static_assert(offsetof(SealParameters, text1CharWidth) == 1624);
static_assert(offsetof(SealParameters, text1CharHeight) == 1632);
static_assert(offsetof(SealParameters, text1Offset) == 1640);
static_assert(offsetof(SealParameters, text1ArcAngle) == 1648);
static_assert(offsetof(SealParameters, innerBorderGap) == 1656);
static_assert(offsetof(SealParameters, emblemSize) == 1664);
static_assert(offsetof(SealParameters, barWidth) == 1672);
static_assert(offsetof(SealParameters, barPenWidth) == 1680);
static_assert(offsetof(SealParameters, barHeight) == 1688);
static_assert(offsetof(SealParameters, barOffset) == 1696);
static_assert(offsetof(SealParameters, text2CharWidth) == 1704);
static_assert(offsetof(SealParameters, text2CharHeight) == 1712);
static_assert(offsetof(SealParameters, text2Offset) == 1720);
static_assert(offsetof(SealParameters, text3CharWidth) == 1728);
static_assert(offsetof(SealParameters, text3CharHeight) == 1736);
static_assert(offsetof(SealParameters, text3Offset) == 1744);
static_assert(offsetof(SealParameters, text3ArcAngle) == 1752);
static_assert(offsetof(SealParameters, emblemNumber) == 1760);
static_assert(offsetof(SealParameters, colour) == 1764);
static_assert(offsetof(SealParameters, dpi) == 1768);
static_assert(offsetof(SealParameters, reserved) == 1772);

inline constexpr std::size_t kMeasurementsOffset = offsetof(SealParameters, width);
inline constexpr std::size_t kIntegersOffset = offsetof(SealParameters, emblemNumber);

using Measurements = std::array<double, kMeasurementCount>;

// The GBK texts and numbers a host passes for one seal, in export order.
struct SealArguments {
    const char* face = nullptr;
    const char* text1 = nullptr;
    const char* text2 = nullptr;
    const char* text3 = nullptr;
    Measurements measurements{};
    uint32_t emblemNumber = 0;
    uint32_t colour = 0;
    uint32_t dpi = 0;
};

// Builds the block exactly as every export that takes seal arguments does:
// numbers copied in order, reserved zeroed, texts converted from GBK with the
// field capacities. Identical arguments give identical bytes.
SealParameters buildSealParameters(const SealArguments& arguments);

Measurements measurementsOf(const SealParameters& parameters);

// The host's output locations for a seal read back from a store record or a
// template text: GBK buffers of 64 and 512 bytes, twenty doubles and the
// three integers, in export order.
inline constexpr std::size_t kFaceBufferSize = 64;   // bytes of GBK, terminator included
inline constexpr std::size_t kTextBufferSize = 512;

struct SealOutputs {
    // True when no location is null.
    bool complete() const;

    char* face;
    char* text1;
    char* text2;
    char* text3;
    std::array<double*, kMeasurementCount> measurements;
    uint32_t* emblemNumber;
    uint32_t* colour;
    uint32_t* dpi;
};

// Hands a block back field by field: the doubles and integers as stored, the
// texts converted to GBK (an empty text when the conversion does not fit).
// The fields are converted first: if that throws, nothing has been written.
void writeSealOutputs(const SealParameters& parameters, const SealOutputs& outputs);

}  // namespace kelvarion::parameters
