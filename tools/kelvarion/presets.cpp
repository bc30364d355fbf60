#include "presets.h"

namespace kelvarion::cli {

const PresetFile* findPreset(const std::string& name) {
    for (const PresetFile& preset : presetFiles()) {
        if (name == preset.name) return &preset;
    }
    return nullptr;
}

std::string presetNames() {
    std::string names;
    for (const PresetFile& preset : presetFiles()) {
        if (!names.empty()) names += ", ";
        names += preset.name;
    }
    return names;
}

}  // namespace kelvarion::cli
