/*
 * Registers the presets subcommand, which prints either one preset as indented JSON or a table of
 * the presets with their rules and fields. Parsing only fills shared values and stores an action;
 * the action later calls the listing function, which builds the full text before it writes
 * anything and then finishes standard output. --sample matters only together with a name.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "commands/commands.h"
#include "output/output_file.h"
#include "descriptions/presets.h"
#include "cli/errors.h"
#include <algorithm>
#include "cli/seal_options.h"

namespace kelvarion::cli {

namespace {

// Pads with spaces to width bytes but keeps at least two after the text, so a long entry pushes
// its column along and still stays apart: for width 16, 6 bytes become 16, and 15 become 17. The
// resize cannot cut the text, as the new size is at least two more than the old.
std::string padded(std::string text, std::size_t width) {
    text.resize(std::max<std::size_t>(text.size() + 2, width), ' ');
    return text;
}

void listPresets(const std::string& name, bool sample) {
    if (!name.empty()) {
        Preset preset = loadPreset(name);
        if (sample) {
            for (const PresetField& field : preset.fields) {
                // A field without a sample keeps what the preset loaded.
                if (!field.sample.empty()) {
                    preset.setFieldText(preset.seal, field, field.sample, "preset " + inQuotes(name));
                }
            }
        }
        writeTextOutput("-", sealToJson(preset.seal).dump(2) + "\n");
    } else {
        // Each preset, then its fields: the option, what it holds, the sample.
        std::string text;
        for (const std::string& presetName : presetNames()) {
            const Preset preset = loadPreset(presetName);
            text += padded(preset.name, 18) + preset.seal.description + "\n";
            if (!preset.rule.empty()) {
                text += "    " + padded("rule " + preset.rule, 16) + preset.clause + " (kelvarion check --rule " +
                        preset.rule + ")\n";
            }
            for (const PresetField& field : preset.fields) {
                std::string line = "    " + padded("--" + field.option, 16) + field.help;
                if (!field.sample.empty()) line += "; sample: " + field.sample;
                text += line + "\n";
            }
        }
        writeTextOutput("-", text);
    }
    finishStandardOutput();
}

}  // namespace

void addPresetsCommand(CLI::App& app, Action& action, Detail detail) {
    auto name = std::make_shared<std::string>();
    auto sample = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand("presets", "list the preset seals, or show one as JSON");
    if (detail == Detail::Summary) return;
    command->add_option("name", *name, "a preset to print in full, as a JSON description")->type_name("NAME");
    command->add_flag("--sample", *sample, "with a name: fill in the preset's sample texts")->disable_flag_override();
    command->footer(
        "A preset's fields (--name, --title, --code, ...) are options of render and template save;\n"
        "its samples are drawn only with --sample.\n"
        "Example: kelvarion presets invoice > my-invoice.json");
    command->callback([name, sample, &action] { action = [name, sample] { listPresets(*name, *sample); }; });
}

}  // namespace kelvarion::cli
