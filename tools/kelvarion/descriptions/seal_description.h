// A seal as the command describes it: the fields of the library's parameter
// block under their own names, read from JSON objects (presets, files, the
// command line) one layer over the other, and checked before anything is
// drawn.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kelvarion_seal.h"

namespace kelvarion::cli {

// A measurement of the library's table (kelvarion_measurement_at): its
// name, its kind (kelvarion_measurement_kind) and a line of help.
struct MeasurementField {
    std::string name;
    int32_t kind;
    std::string help;
};

// The twenty measurements in the library's order.
const std::vector<MeasurementField>& measurementFields();

// Their places in that order.
enum Measurement : std::size_t {
    kWidth,
    kHeight,
    kBorderWidth,
    kText1CharWidth,
    kText1CharHeight,
    kText1Offset,
    kText1ArcAngle,
    kInnerBorderGap,
    kEmblemSize,
    kBarWidth,
    kBarPenWidth,
    kBarHeight,
    kBarOffset,
    kText2CharWidth,
    kText2CharHeight,
    kText2Offset,
    kText3CharWidth,
    kText3CharHeight,
    kText3Offset,
    kText3ArcAngle,
};

inline constexpr double kMaxLength = 10000.0;  // mm: keeps every pixel count far inside 32 bits
inline constexpr uint32_t kMaxDpi = 2400;
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;
inline constexpr std::size_t kMaxFaceUnits = 31;   // UTF-16 units the face field holds
inline constexpr std::size_t kMaxTextUnits = 255;  // and each text field
inline constexpr const char* kStarEmblem = "star";

// What a seal says beyond the template store's fields (the later fields of
// the library's kelvarion_seal): a face and weight per text, the sequence
// number, the inner border's width.
struct SealStyles {
    std::string text1Face, text2Face, text3Face, sequenceFace;  // "": the seal's face
    int32_t text1Weight = 0, text2Weight = 0, text3Weight = 0, sequenceWeight = 0;  // 0: the shape's own
    std::string sequence;  // UTF-8
    double sequenceCharWidth = 0, sequenceCharHeight = 0, sequenceOffset = 0;
    double innerBorderWidth = 0;

    bool empty() const;
};

// The keys of those fields, with a line of help and the kind of value.
struct StyleField {
    enum class Kind { Text, Whole, Number };
    std::string key;
    std::string help;
    Kind kind;
};
std::vector<StyleField> styleFields();

struct SealDescription {
    int32_t shape = 1;
    std::string fontFace = "宋体";
    std::string text1, text2, text3;  // UTF-8
    std::array<double, 20> measurements{};
    std::string emblem;  // empty: none; "star"; otherwise the path of a BMP file
    uint32_t colour = 0x0000FF;  // COLORREF: red
    uint32_t dpi = 300;
    std::string description;  // what a preset is for; not drawn
    SealStyles styles;

    double& measurement(std::size_t index) { return measurements[index]; }
    double measurement(std::size_t index) const { return measurements[index]; }
};

// Where a layer of fields comes from, so that errors name it.
struct FieldSource {
    std::string name;          // "company preset", "seal.json", "the command line"
    bool commandLine = false;  // keys are shown as options (--width)
    std::filesystem::path baseDirectory;  // relative emblem paths start here
    std::string optionLabel;  // when set, every key is shown as this (--name for text1)

    std::string label(const std::string& key) const;
};

// Lays the keys of a JSON object over `seal`, checking each key and value.
// Throws UsageError naming the key for an unknown key, a value of the wrong
// type or out of range.
void applySealJson(SealDescription& seal, const nlohmann::json& object, const FieldSource& source);

// The command's description of a seal the library described (a preset):
// the star as "star", any other emblem as none, the colour as a COLORREF.
SealDescription sealFromLibrary(const kelvarion_seal& seal);

// The library's description of the seal, its texts pointing into `seal`
// (which must outlive it); the emblem as KELVARION_EMBLEM_STAR, or none.
kelvarion_seal librarySeal(const SealDescription& seal);

// Checks what needs all fields together: the image size for the resolution.
void validateSeal(const SealDescription& seal);

// The description as a JSON object with every key, in the usual order.
nlohmann::ordered_json sealToJson(const SealDescription& seal);

// Image pixels for a length at a resolution, truncated as the library does.
int64_t imagePixels(double millimetres, uint32_t dpi);

// Shape codes and their names.
int32_t shapeFromName(const std::string& name);  // 0 if unknown
std::string shapeName(int32_t shape);
std::string shapeNames();

// Parses JSON text; malformed JSON, or an object giving a key twice, is a
// UsageError naming `sourceName`.
nlohmann::json parseJson(const std::string& text, const std::string& sourceName);

// Reads a whole file (or standard input for "-"); OperationError if it cannot.
std::string readFile(const std::string& path, const std::string& what);

}  // namespace kelvarion::cli
