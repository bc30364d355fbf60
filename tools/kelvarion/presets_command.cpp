/*
 * Adds the presets subcommand, which prints a table of names and descriptions, or one preset as
 * JSON, to the standard output.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "commands.h"
#include "output_file.h"
#include "presets.h"
#include "seal_options.h"

namespace kelvarion::cli {

namespace {

void listPresets(const std::string& name) {
    if (!name.empty()) {
        writeTextOutput("-", sealToJson(presetSeal(name)).dump(2) + "\n");
    } else {
        std::string text;
        for (const PresetFile& preset : presetFiles()) {
            const SealDescription seal = presetSeal(preset.name);
            std::string line = preset.name;
            // Pads to 18 columns but keeps two spaces after a long name: 7 letters give 18, 17
            // letters give 19.
            line.resize(std::max<std::size_t>(line.size() + 2, 18), ' ');
            text += line + seal.description + "\n";
        }
        writeTextOutput("-", text);
    }
    finishStandardOutput();
}

}  // namespace

void addPresetsCommand(CLI::App& app, Action& action) {
    auto name = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("presets", "list the preset seals, or show one as JSON");
    command->add_option("name", *name, "a preset to print in full, as a JSON description")->type_name("NAME");
    command->footer("Example: kelvarion presets invoice > my-invoice.json");
    // Parsing only stores the action. The lambda shares ownership of name, which outlives this
    // function; action is held by reference and must outlive the parse.
    command->callback([name, &action] { action = [name] { listPresets(*name); }; });
}

}  // namespace kelvarion::cli
