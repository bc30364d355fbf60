// The options that describe a seal, shared by `render` and `template save`:
// a starting point (--preset, --template), a JSON file (--config) and one
// option per field, each layer laid over the one before.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "descriptions/seal_description.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kelvarion::cli {

struct SealOptions {
    std::string preset;
    std::string templateName;
    std::string config;
    bool sample = false;  // the preset's sample texts for the fields not given
    bool fit = false;     // choose the arc texts' width and arc
    bool strict = false;  // a layout problem fails the command
    std::vector<std::string> fontFiles;  // fonts of the user's own
    std::map<std::string, std::string> fields;  // key -> the option's text
    std::vector<std::pair<std::string, CLI::Option*>> given;
    std::map<std::string, std::string> named;  // preset field ("name") -> the option's text
    std::vector<std::pair<std::string, CLI::Option*>> namedGiven;
};

void addSealOptions(CLI::App& command, SealOptions& options);

// The seal the options describe: the preset (with its sample texts when
// asked for) or template (else the defaults: a red round seal in the Song
// face at 300 dpi), then the file, then the preset's named fields and the
// field options; checked as a whole. A preset field left without a text is
// reported with a warning. UsageError or OperationError.
SealDescription resolveSeal(const SealOptions& options);

// Runs the layout check and reports each problem on standard error (and a
// face that is not installed); with --strict a layout problem is an
// OperationError (exit 1), before anything is written.
void checkSealLayout(const SealDescription& seal, const SealOptions& options);

}  // namespace kelvarion::cli
