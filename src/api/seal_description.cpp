/*
 * Checks a caller's seal description and converts it into the request that the renderer works
 * from, and turns a parameter block back into a description. describeSeal first settles the
 * structure's size and copies it, then checks shape, resolution, colour and measurements, and
 * fills the block and its extension, converting UTF-8 texts to UTF-16 on the way. The first
 * problem found is thrown with the name of its field, so no half-filled request gets out. The way
 * back, sealFromBlock, checks nothing.
 */
#include "api/seal_description.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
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

// Ten significant digits without trailing zeros, so 42.5 reads "42.5" in a message; 32 characters
// are ample for that.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The caller's description as this version's: the fields an earlier
// version does not have read as zero.
kelvarion_seal checkSize(const kelvarion_seal& seal) {
    // The size is read and judged before any other field, because it tells how many bytes of the
    // description may be read at all.
    const uint32_t size = seal.size;
    if (!isDescriptionSize(size)) {
        badArgument("size", std::to_string(size) + " is not the size of a kelvarion_seal (this one is " +
                                std::to_string(sizeof(kelvarion_seal)) + " bytes, the first one " +
                                std::to_string(KELVARION_SEAL_SIZE_1) + "; kelvarion_seal_init sets it)");
    }
    // A later version's description: its added fields must be unused.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&seal);
    // Runs only for a description longer than this version's. A nonzero byte there is refused,
    // since ignoring it would draw a seal other than the one asked for.
    for (uint32_t i = sizeof(kelvarion_seal); i < size; ++i) {
        if (bytes[i] != 0) {
            badArgument("size", std::to_string(size) + ": the description sets fields this version of the library "
                                                       "does not know (byte " + std::to_string(i) + " is not 0)");
        }
    }
    kelvarion_seal whole{};
    // Copies the smaller of the two sizes. Assigning the structure would read past the end of a
    // shorter description.
    std::memcpy(static_cast<void*>(&whole), &seal, std::min<std::size_t>(size, sizeof whole));
    return whole;
}

// A UTF-8 text into a block field of `capacity` units (terminator included).
void convertField(const char* field, const char* text, char16_t* out, std::size_t capacity) {
    // A null text leaves the field as it is. No terminator is written at the end either, so `out`
    // must be zeroed beforehand, as both callers do.
    if (text == nullptr) return;
    std::u16string units;
    Utf8Error error{};
    const std::string_view bytes(text);
    if (!utf8ToUtf16(bytes, units, error)) {
        badArgument(field, "not UTF-8 (a bad sequence at byte " + std::to_string(error.offset) + ")");
    }
    // One unit is kept for the terminator. The count is in UTF-16 units, so a character beyond
    // U+FFFF takes two.
    if (units.size() > capacity - 1) {
        fail(KELVARION_ERROR_SIZE_LIMIT, std::string(field) + ": " + std::to_string(units.size()) +
                                             " UTF-16 units long; at most " + std::to_string(capacity - 1) +
                                             " fit");
    }
    std::copy(units.begin(), units.end(), out);
}

// A text of the extension, checked as the block's texts are.
std::u16string extensionText(const char* field, const char* text, std::size_t capacity) {
    // The buffer has kTextCapacity units, so `capacity` must not be larger than that. The returned
    // string ends at the first zero unit.
    char16_t units[kTextCapacity] = {};
    convertField(field, text, units, capacity);
    return std::u16string(units);
}

void checkWeight(const char* field, int32_t weight) {
    if (weight < 0 || weight > 1000) {
        badArgument(field, std::to_string(weight) + " is not a weight (1 ... 1000, 400 regular, 700 bold; 0: the "
                                                    "shape's own)");
    }
}

void checkLength(const char* field, double value, bool size, double dotsPerMillimetre, uint32_t dpi) {
    // Has to come first: comparisons with NaN are false, so NaN would pass both checks below.
    if (!std::isfinite(value)) badArgument(field, number(value) + " is not a finite number");
    if (size && value < 0) badArgument(field, number(value) + " mm; a size is not negative");
    // Measured in pixels, so the longest length depends on the resolution: at 300 dpi, 11.81 dots
    // per millimetre, it is about 90.9 million mm. The absolute value covers negative offsets too.
    if (std::fabs(value * dotsPerMillimetre) >= kMaxPixels) {
        badArgument(field, number(value) + " mm is too large at " + std::to_string(dpi) + " dpi");
    }
}

parameters::SealExtension describeExtension(const kelvarion_seal& seal) {
    using parameters::TextSlot;
    parameters::SealExtension e;
    // Ties each slot to its two values and their field names, so that one loop checks the four
    // texts and an error still names the field at fault.
    const struct {
        TextSlot slot;
        const char* faceField;
        const char* face;
        const char* weightField;
        int32_t weight;
    } styles[] = {
        {TextSlot::Text1, "text1Face", seal.text1Face, "text1Weight", seal.text1Weight},
        {TextSlot::Text2, "text2Face", seal.text2Face, "text2Weight", seal.text2Weight},
        {TextSlot::Text3, "text3Face", seal.text3Face, "text3Weight", seal.text3Weight},
        {TextSlot::Sequence, "sequenceFace", seal.sequenceFace, "sequenceWeight", seal.sequenceWeight},
    };
    for (const auto& style : styles) {
        e.style(style.slot).face = extensionText(style.faceField, style.face, kFaceCapacity);
        checkWeight(style.weightField, style.weight);
        e.style(style.slot).weight = style.weight;
    }
    e.sequence = extensionText("sequence", seal.sequence, kTextCapacity);
    const double dotsPerMillimetre = static_cast<double>(seal.dpi) / 25.4;
    checkLength("sequenceCharWidth", seal.sequenceCharWidth, true, dotsPerMillimetre, seal.dpi);
    checkLength("sequenceCharHeight", seal.sequenceCharHeight, true, dotsPerMillimetre, seal.dpi);
    // An offset may be negative, unlike the sizes around it, hence the false.
    checkLength("sequenceOffset", seal.sequenceOffset, false, dotsPerMillimetre, seal.dpi);
    checkLength("innerBorderWidth", seal.innerBorderWidth, true, dotsPerMillimetre, seal.dpi);
    e.sequenceCharWidth = seal.sequenceCharWidth;
    e.sequenceCharHeight = seal.sequenceCharHeight;
    e.sequenceOffset = seal.sequenceOffset;
    e.innerBorderWidth = seal.innerBorderWidth;
    return e;
}

}  // namespace

// Accepts the first version's exact size, or anything from this version's size up to
// kMaxDescriptionSize; a size between the first and this one is refused. The upper bound also
// limits how far checkSize reads and kelvarion_seal_init_size writes.
bool isDescriptionSize(std::size_t size) {
    return (size == KELVARION_SEAL_SIZE_1 || size >= sizeof(kelvarion_seal)) && size <= kMaxDescriptionSize;
}

SealRequest describeSeal(const kelvarion_seal* given) {
    if (given == nullptr) badArgument("seal", "null");
    const kelvarion_seal whole = checkSize(*given);
    // From here on the copy is read, so fields that a shorter description lacks count as zero or
    // null. Its text pointers still lead to the caller's strings.
    const kelvarion_seal* seal = &whole;
    if (seal->shape < 1 || seal->shape > 7) {
        badArgument("shape", std::to_string(seal->shape) + " is not a shape (1 round ... 7 rectangle of three lines)");
    }
    // Without this, a resolution of 0 would turn every length into 0 pixels and the error would
    // blame a measurement.
    if (seal->dpi == 0) badArgument("dpi", "0; at least 1 dot per inch");
    if (seal->colour > 0xFFFFFF) badArgument("colour", "past 0xFFFFFF: colours are 0xRRGGBB");

    SealRequest request;
    request.shape = seal->shape;
    request.emblem = seal->emblem;
    parameters::SealParameters& block = request.block;
    // Not just tidiness: convertField writes no terminators and skips null texts, so the zeros end
    // the texts and make the missing ones empty.
    std::memset(&block, 0, sizeof block);

    double measurements[kMeasurementCount];
    for (std::size_t i = 0; i < kMeasurementCount; ++i) measurements[i] = measurementOf(*seal, i);
    // As the renderer converts them: dots per millimetre first.
    const double dotsPerMillimetre = static_cast<double>(seal->dpi) / 25.4;
    for (std::size_t i = 0; i < kMeasurementCount; ++i) {
        const double value = measurements[i];
        const char* name = kMeasurementFields[i].name;
        // Comes before the switch because NaN would slip through each of its comparisons.
        if (!std::isfinite(value)) badArgument(name, number(value) + " is not a finite number");
        switch (kMeasurementFields[i].kind) {
            case Kind::Angle:
                if (std::fabs(value) > 360.0) badArgument(name, number(value) + " degrees is beyond a full turn");
                break;
            case Kind::Size:
                if (value < 0) badArgument(name, number(value) + " mm; a size is not negative");
                // A size must also keep to the pixel limit, which it shares with the offsets.
                [[fallthrough]];
            case Kind::Offset:
                if (std::fabs(value * dotsPerMillimetre) >= kMaxPixels) {
                    badArgument(name, number(value) + " mm is too large at " + std::to_string(seal->dpi) + " dpi");
                }
                break;
        }
    }
    // The first two measurements must come to at least one whole pixel after truncation. At 300
    // dpi, 0.08 mm is 0.94 dots and is refused, while 0.09 mm is 1.06 and passes.
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
        if (std::trunc(measurements[i] * dotsPerMillimetre) < 1) {
            badArgument(kMeasurementFields[i].name, number(measurements[i]) + " mm is less than one pixel at " +
                                                  std::to_string(seal->dpi) + " dpi");
        }
    }
    // Copies all measurements at once, so the block must hold them as consecutive doubles in the
    // order of kMeasurementFields.
    std::memcpy(reinterpret_cast<uint8_t*>(&block) + parameters::kMeasurementsOffset, measurements,
                sizeof measurements);
    block.emblemNumber = seal->emblem;
    block.colour = colourRef(seal->colour);
    block.dpi = seal->dpi;
    convertField("face", seal->face, block.fontFace, kFaceCapacity);
    convertField("text1", seal->text1, block.text1, kTextCapacity);
    convertField("text2", seal->text2, block.text2, kTextCapacity);
    convertField("text3", seal->text3, block.text3, kTextCapacity);
    request.extension = describeExtension(*seal);
    return request;
}

// The returned seal points into `texts`, which must outlive it and stay unchanged and unmoved. The
// shape is a parameter because it is not taken from the block.
kelvarion_seal sealFromBlock(int32_t shape, const parameters::SealParameters& block, SealTexts& texts) {
    texts.face = utf16ToUtf8(parameters::fieldText(block.fontFace, kFaceCapacity));
    texts.text1 = utf16ToUtf8(parameters::fieldText(block.text1, kTextCapacity));
    texts.text2 = utf16ToUtf8(parameters::fieldText(block.text2, kTextCapacity));
    texts.text3 = utf16ToUtf8(parameters::fieldText(block.text3, kTextCapacity));
    // Starts from zero, so the fields not set below, such as the sequence and the faces and
    // weights of single texts, read as unused.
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
