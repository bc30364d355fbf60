// The preset seals shipped with the command. Each is a JSON description in
// presets/NAME.json, compiled into the program so that it works wherever it
// is installed.
#pragma once

#include <span>
#include <string>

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

}  // namespace kelvarion::cli
