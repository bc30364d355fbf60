// The library's preset seals as the command offers them (kelvarion_seal.h:
// kelvarion_preset_at, kelvarion_seal_preset): a description to start from
// and the named fields (--name, --code, --title, ...) that fill its texts.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "descriptions/seal_description.h"

namespace kelvarion::cli {

// A text of a preset under the name of what it holds (--name, --code,
// --title, ...): the same option means the company's name in every preset,
// whichever of text1 to text3 that preset draws it with.
struct PresetField {
    std::string option;  // "name", without the dashes
    std::vector<std::string> texts;  // "text1"; two for a name split into two columns
    std::string help;
    std::string sample;  // drawn only when asked for (--sample); empty: none
    bool optional = false;  // a seal without it is complete (no warning)
};

struct Preset {
    std::string name;
    std::string rule;    // the rule its figures are made to ("invoice-2011-7"), or ""
    std::string clause;  // the regulation and clause it follows
    SealDescription seal;  // sample texts left out
    std::vector<PresetField> fields;

    const PresetField* field(const std::string& option) const;
    // Its field options, comma-separated: "--name, --code".
    std::string fieldOptions() const;

    // Puts `value` into the field's texts of `seal` as the library fills
    // the field (split in two halves, by characters, for a field of two
    // texts), checked as any text is; errors name `label`.
    void setFieldText(SealDescription& seal, const PresetField& field, const std::string& value,
                      const std::string& label) const;
};

// The presets' names, in the library's order.
std::vector<std::string> presetNames();

// Every field option some preset has, in a fixed order, with a help line.
struct FieldOption {
    const char* option;
    const char* help;
};
std::span<const FieldOption> fieldOptions();

// The preset of that name; UsageError for an unknown name.
Preset loadPreset(const std::string& name);

}  // namespace kelvarion::cli
