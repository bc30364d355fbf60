// The options that describe a seal, shared by `render` and `template save`:
// a starting point (--preset, --template), a JSON file (--config) and one
// option per field, each layer laid over the one before.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "seal_description.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kelvarion::cli {

struct SealOptions {
    std::string preset;
    std::string templateName;
    std::string config;
    std::map<std::string, std::string> fields;  // key -> the option's text
    std::vector<std::pair<std::string, CLI::Option*>> given;
};

void addSealOptions(CLI::App& command, SealOptions& options);

// The seal the options describe: the preset or template (else the defaults:
// a red round seal in the Song face at 300 dpi), then the file, then the
// field options; checked as a whole. UsageError or OperationError.
SealDescription resolveSeal(const SealOptions& options);

// A preset's description; UsageError for an unknown name.
SealDescription presetSeal(const std::string& name);

}  // namespace kelvarion::cli
