// The preset seals shipped with the command. Each is a JSON description in
// presets/NAME.json, compiled into the program so that it works wherever it
// is installed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "seal_description.h"

namespace kelvarion::cli {

struct PresetFile {
    const char* name;  // the file name without ".json"
    const char* json;
};

// Every preset, in the order of their names (generated at build time).
std::span<const PresetFile> presetFiles();

// The preset of that name, or null.
const PresetFile* findPreset(const std::string& name);

// Their names, comma-separated, for messages.
std::string presetNames();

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
    SealDescription seal;  // sample texts left out
    std::vector<PresetField> fields;

    const PresetField* field(const std::string& option) const;
    // Its field options, comma-separated: "--name, --code".
    std::string fieldOptions() const;
};

// Every field option some preset has, in a fixed order, with a help line.
struct FieldOption {
    const char* option;
    const char* help;
};
std::span<const FieldOption> fieldOptions();

// The preset of that name; UsageError for an unknown name.
Preset loadPreset(const std::string& name);

// Puts `value` into the field's texts of `seal` (split in two halves, by
// characters, for a field of two texts), checked as any text is; errors name
// `label`.
void setFieldText(SealDescription& seal, const PresetField& field, const std::string& value, const std::string& label);

}  // namespace kelvarion::cli
