// The preset seals: the standard seals a company or a person has, each a
// complete description to start from and the named fields a host fills in
// (the company's name, its code, the seal's title, ...). This table is the
// one list of them; every interface lists and fills presets from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "parameters/seal_extension.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::parameters {

// The texts of a seal as a set: a field fills one of them, or two for a
// name split into two columns.
enum TextMask : uint32_t {
    kText1 = 1,
    kText2 = 2,
    kText3 = 4,
    kSequence = 8,  // the sequence number (seal_extension.h)
};

// A text of a preset under the name of what it holds: the same name means
// the same thing in every preset, whichever text the preset draws it as.
struct PresetField {
    const char* name;    // "name", "title", "code", "tax-number", "english-name", "sequence-number"
    uint32_t texts;      // TextMask; two texts share the value, split in two halves
    const char* help;    // one line on what it holds and where it is drawn
    const char* sample;  // "" when there is none
    bool optional;       // a seal without it is complete
};

inline constexpr std::size_t kMaxPresetFields = 4;

// What a preset draws beyond the parameter block (seal_extension.h).
struct PresetExtension {
    std::array<const char*, kTextSlotCount> faces{};  // UTF-8, by TextSlot; null: the seal's face
    double sequenceCharWidth = 0;
    double sequenceCharHeight = 0;
    double sequenceOffset = 0;
    double innerBorderWidth = 0;
};

struct Preset {
    const char* name;
    const char* description;
    SealShape shape;
    const char* face;                    // UTF-8
    std::array<const char*, 3> texts;    // UTF-8: the texts the seal has before any field is filled
    Measurements measurements;           // in the block's order
    bool star;                           // the standard star as its emblem, else none
    uint32_t colour;                     // 0x00BBGGRR
    uint32_t dpi;
    std::array<PresetField, kMaxPresetFields> fieldSlots;
    std::size_t fieldCount;
    PresetExtension extension;
    // The rule file its figures are made to (the conformance report checks
    // a seal against it) and the regulation and clause they follow; "" for
    // a preset no regulation fixes.
    const char* rule;
    const char* clause;

    std::span<const PresetField> fields() const { return {fieldSlots.data(), fieldCount}; }
    const PresetField* field(std::string_view fieldName) const;
};

inline constexpr std::size_t kPresetCount = 11;

// Every preset (kPresetCount of them), in the order of their names.
std::span<const Preset> presets();

// The preset of that name, or null.
const Preset* findPreset(std::string_view name);

// Their names, comma-separated, for messages.
std::string presetNames();

// A preset's field names, comma-separated.
std::string fieldNames(const Preset& preset);

// A value for two texts (two columns of a name): its first half of the
// characters, the larger when they are odd, and the rest. `value` is valid
// UTF-8.
std::pair<std::string, std::string> splitInHalves(std::string_view value);

}  // namespace kelvarion::parameters
