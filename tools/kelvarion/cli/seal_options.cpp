/*
 * Turns a command's seal options into one validated seal description and checks its layout. The
 * options are first registered with CLI11, which writes their values into SealOptions while
 * parsing. Only after that can the description be resolved, by laying the sources over each other
 * from the most general to the command line. The layout check comes last and works on the finished
 * description. SealOptions and the CLI11 command must both live until then, since each option
 * writes into the struct and the struct keeps pointers to the options.
 */
#include "cli/seal_options.h"

#include "cli/font_faces.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli/errors.h"
#include "descriptions/colour.h"
#include "descriptions/presets.h"
#include "kelvarion_seal.h"
#include "cli/interface_context.h"
#include "descriptions/seal_drawing.h"

namespace kelvarion::cli {

namespace {

struct FieldHelp {
    const char* key;
    const char* help;
};

// In the order of the JSON description; the empty entry stands for the
// twenty measurements.
const FieldHelp kFieldHelp[] = {
    {"shape", "round, triangle, diamond, rectangle-one-line, rectangle-two-lines, rectangle-two-columns, "
              "rectangle-three-lines, or the code 1-7"},
    {"fontFace", "font face of every text, e.g. 宋体, 仿宋, 楷体, 黑体"},
    {"text1", "first text (round seals: along the upper arc)"},
    {"text2", "second text"},
    {"text3", "third text"},
    {"", ""},  // the measurements, with the library's help lines
    {"emblem", "\"star\", \"none\" or the path of a BMP file (round seals)"},
    {"colour", "#RRGGBB or a name (red, blue, black, ...)"},
    {"dpi", "resolution, dots per inch (1-2400)"},
};

bool isMeasurement(const std::string& key) {
    for (const MeasurementField& field : measurementFields()) {
        if (key == field.name) return true;
    }
    return false;
}

// The kind of a style field's value, or none for another key.
std::optional<StyleField::Kind> styleKind(const std::string& key) {
    for (const StyleField& field : styleFields()) {
        if (key == field.key) return field.kind;
    }
    return std::nullopt;
}

// A number written on the command line, as JSON would hold it.
nlohmann::json optionNumber(const std::string& key, const std::string& text, bool whole) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older ERANGE would reject a good
    // number.
    errno = 0;
    if (whole) {
        const long long value = std::strtoll(begin, &end, 10);
        // Parsing stops at the first character that does not fit, so "12a" leaves `end` at the
        // "a". Empty text leaves it at the terminator and needs its own test.
        if (text.empty() || *end != '\0' || errno == ERANGE) {
            throw UsageError("--" + key + ": " + inQuotes(text) + " is not a whole number");
        }
        return value;
    }
    const double value = std::strtod(begin, &end);
    // strtod also reads "inf" and "nan", and returns infinity for "1e999"; the finite test rejects
    // all three.
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        throw UsageError("--" + key + ": " + inQuotes(text) + " is not a number");
    }
    return value;
}

// How --help shows the value an option takes.
const char* fieldKind(const std::string& key) {
    // A style field counts as a number here unless its kind is Text, whether it takes whole
    // numbers or fractions.
    const std::optional<StyleField::Kind> style = styleKind(key);
    if (isMeasurement(key) || key == "dpi" || (style && *style != StyleField::Kind::Text)) return "NUMBER";
    if (key == "colour") return "COLOUR";
    if (key == "shape") return "SHAPE";
    if (key == "emblem") return "star|none|FILE";
    return "TEXT";
}

// The description as the library takes it for its layout check and fit,
// its texts pointing into `seal`. Only whether an emblem is drawn matters
// there, so a picture emblem is taken as the star.
kelvarion_seal layoutSeal(const SealDescription& seal) {
    kelvarion_seal s = librarySeal(seal);
    if (!seal.emblem.empty() && seal.shape == KELVARION_SHAPE_ROUND) s.emblem = KELVARION_EMBLEM_STAR;
    return s;
}

// The library's layout check, one sentence a problem; those that --fit
// mends say so.
std::vector<std::string> checkLayout(const SealDescription& seal) {
    const kelvarion_seal described = layoutSeal(seal);
    kelvarion_findings* findings = nullptr;
    if (kelvarion_seal_check(interfaceContext(), &described, &findings) != KELVARION_OK) {
        throw OperationError("the layout check: " + interfaceMessage());
    }
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < findings->count; ++i) {
        const kelvarion_finding& f = findings->findings[i];
        // The message is copied into a string because the findings are freed before the function
        // returns.
        problems.push_back(std::string(f.message) + (f.fit_helps != 0 ? ", or use --fit" : ""));
    }
    kelvarion_findings_free(findings);
    return problems;
}

// The library's fit of a round seal's arc texts.
void fitArcTexts(SealDescription& seal) {
    kelvarion_seal described = layoutSeal(seal);
    if (kelvarion_seal_fit(interfaceContext(), &described) != KELVARION_OK) {
        throw OperationError("--fit: " + interfaceMessage());
    }
    // Only these six measurements are taken back. The rest of `described` is dropped, including
    // the star that may stand for a picture emblem.
    seal.measurement(kText1CharWidth) = described.text1CharWidth;
    seal.measurement(kText1CharHeight) = described.text1CharHeight;
    seal.measurement(kText1ArcAngle) = described.text1ArcAngle;
    seal.measurement(kText3CharWidth) = described.text3CharWidth;
    seal.measurement(kText3CharHeight) = described.text3CharHeight;
    seal.measurement(kText3ArcAngle) = described.text3ArcAngle;
}

}  // namespace

void addSealOptions(CLI::App& command, SealOptions& options) {
    CLI::Option* preset = command.add_option("-p,--preset", options.preset,
                                             "start from a preset seal (see `kelvarion presets`)")
                              ->type_name("NAME");
    CLI::Option* stored = command.add_option("-t,--template", options.templateName,
                                             "start from a template in the store")
                              ->type_name("NAME");
    // Each of the two supplies a whole starting seal, and in resolveSeal the template would
    // overwrite the preset.
    preset->excludes(stored);
    command.add_option("-c,--config", options.config,
                       "a JSON file of seal fields (keys as the options below; \"-\": standard input)")
        ->type_name("FILE");
    // Disabling the override makes CLI11 refuse a value that contradicts the flag, as in
    // --fit=false.
    command.add_flag("--fit", options.fit,
                     "round seals: choose the character width and arc of text1 (and of text3 on the lower arc) "
                     "so that the text stands readable inside the border")->disable_flag_override();
    command.add_flag("--strict", options.strict, "fail (exit 1, no file written) when the layout check finds a problem")->disable_flag_override();
    command.add_option("--font-file", options.fontFiles,
                       "a font file whose faces the seal may name (by the family names the file declares)")
        ->type_name("FILE");
    command.add_flag("--sample", options.sample,
                     "draw the preset's sample texts for the fields not given (see `kelvarion presets`)")->disable_flag_override();
    for (const FieldOption& field : fieldOptions()) {
        // CLI11 keeps a reference to this map entry and writes the value there when it parses, so
        // entries must stay in place while later ones are added.
        CLI::Option* option =
            command.add_option(std::string("--") + field.option, options.named[field.option], field.help);
        option->group("Preset fields (which preset has which: kelvarion presets)")->type_name("TEXT");
        options.namedGiven.emplace_back(field.option, option);
    }
    const auto addField = [&](const std::string& key, const std::string& help) {
        CLI::Option* option = command.add_option("--" + key, options.fields[key], help);
        option->group("Seal fields")->type_name(fieldKind(key));
        // The option is kept beside its text because only its count tells `--text2 ""`, which
        // empties the text, from an option that was not given.
        options.given.emplace_back(key, option);
    };
    for (const FieldHelp& field : kFieldHelp) {
        if (field.key[0] != '\0') {
            addField(field.key, field.help);
            continue;
        }
        for (const MeasurementField& measurement : measurementFields()) addField(measurement.name, measurement.help);
    }
    for (const StyleField& style : styleFields()) addField(style.key, style.help);
}

// Builds the seal in layers, each over the result of the one before: preset, sample texts,
// template, config file, named fields, seal fields. A dpi of 300 in the config file and --dpi 600
// therefore end as 600. Validation and the fit follow once all values are in.
SealDescription resolveSeal(const SealOptions& options) {
    SealDescription seal;
    std::optional<Preset> preset;
    if (!options.preset.empty()) {
        preset = loadPreset(options.preset);
        seal = preset->seal;
    }
    // The named fields belong to a preset: check them before anything is loaded.
    std::vector<std::pair<const PresetField*, std::string>> named;
    for (const auto& [option, given] : options.namedGiven) {
        if (given->count() == 0) continue;
        if (!preset) {
            throw UsageError("--" + option + ": the named fields come with a --preset (or give --text1 to --text3)");
        }
        // `named` keeps this pointer into the preset, so the preset must stay unchanged until the
        // texts are set further down.
        const PresetField* field = preset->field(option);
        if (field == nullptr) {
            throw UsageError("--" + option + ": the preset " + inQuotes(preset->name) + " has no such field (its fields are " +
                             preset->fieldOptions() + ")");
        }
        for (const auto& [key, fieldOption] : options.given) {
            // A named field stands for one or more of the seal's texts. If it fills text1 and
            // --text1 is given as well, neither can claim to be the one meant, so the command
            // stops.
            const bool same = std::find(field->texts.begin(), field->texts.end(), key) != field->texts.end();
            if (same && fieldOption->count() != 0) {
                throw UsageError("--" + option + " and --" + key + " both give " + key + " of the preset " +
                                 inQuotes(preset->name) + "; give one of them");
            }
        }
        named.emplace_back(field, options.named.at(option));
    }
    if (options.sample) {
        if (!preset) throw UsageError("--sample: only a --preset has sample texts");
        for (const PresetField& field : preset->fields) {
            // Samples go in before the config file and the command line, so that texts given there
            // replace them. A field without a sample is left as the preset has it.
            if (!field.sample.empty()) {
                preset->setFieldText(seal, field, field.sample, "preset " + inQuotes(preset->name));
            }
        }
    }
    // Replaces the whole seal, not single fields. No preset is lost by this, as the two options
    // exclude each other.
    if (!options.templateName.empty()) seal = loadTemplate(options.templateName);
    if (!options.config.empty()) {
        const std::string text = readFile(options.config, "--config");
        const std::string name = options.config == "-" ? "standard input" : options.config;
        // The folder of the config file goes along as its base: "seals/a.json" gives "seals".
        // Standard input has no folder, so its base is empty.
        std::filesystem::path base = options.config == "-" ? std::filesystem::path()
                                                             : std::filesystem::path(options.config).parent_path();
        applySealJson(seal, parseJson(text, name), FieldSource{name, false, base, {}});
    }
    // The options given are gathered as a JSON object, so they pass through the same applySealJson
    // as a config file.
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& [key, option] : options.given) {
        if (option->count() == 0) continue;
        const std::string& text = options.fields.at(key);
        const std::optional<StyleField::Kind> style = styleKind(key);
        // Only numeric fields are converted: --dpi 300 becomes the number 300, while --text1 300
        // stays the string "300".
        if (isMeasurement(key) || (style && *style == StyleField::Kind::Number)) {
            fields[key] = optionNumber(key, text, false);
        } else if (key == "dpi" || (style && *style == StyleField::Kind::Whole)) {
            fields[key] = optionNumber(key, text, true);
        } else {
            fields[key] = text;
        }
    }
    // `preset` is set whenever `named` has entries, because a named field without a preset was
    // refused above. Texts given both ways were refused too, so this cannot clash with the fields
    // applied next.
    for (const auto& [field, value] : named) preset->setFieldText(seal, *field, value, "--" + field->option);
    applySealJson(seal, fields, FieldSource{"the command line", true, {}, {}});
    // Comes before the fit, so that the library is handed only values that passed.
    validateSeal(seal);
    if (options.fit) {
        if (seal.shape == KELVARION_SHAPE_ROUND) {
            fitArcTexts(seal);
        } else {
            // A shape without arc texts is no error: the seal is kept unfitted and the command
            // goes on.
            warn("--fit: only a round seal has arc texts to fit; the " + shapeName(seal.shape) + " seal is drawn as given");
        }
    }
    if (preset) {
        for (const PresetField& field : preset->fields) {
            // Looks at the finished seal, so a text from the config file or from --text1 counts as
            // well. One filled text is enough: a field that covers text1 and text2 gives no
            // warning when only text2 is set.
            bool empty = true;
            for (const std::string& text : field.texts) {
                const std::string& value = text == "text1" ? seal.text1 : text == "text2" ? seal.text2 : seal.text3;
                empty = empty && value.empty();
            }
            if (empty && !field.optional) {
                warn("the " + preset->name + " preset's --" + field.option + " (" + field.help +
                     ") is not given, so the seal has none (--sample draws the preset's sample)");
            }
        }
    }
    return seal;
}

void checkSealLayout(const SealDescription& seal, const SealOptions& options) {
    // The font files come first, so that both the face warning and the layout check can find their
    // families.
    addFontFiles(options.fontFiles);
    reportFontFace(seal.fontFace);
    const std::vector<std::string> problems = checkLayout(seal);
    // Every problem is printed before --strict throws, so the user sees them all and not just
    // their number. Callers have to run this check before they write a file, or the error's
    // "nothing was written" would be untrue.
    for (const std::string& problem : problems) warn("layout: " + problem);
    if (options.strict && !problems.empty()) {
        throw OperationError("the layout check found " + std::to_string(problems.size()) +
                             (problems.size() == 1 ? " problem" : " problems") + " (--strict): nothing was written");
    }
}

}  // namespace kelvarion::cli
