/*
 * Looks up the built-in presets and turns one into a seal description with named fields.
 * loadPreset finds the JSON text, takes its "fields" object apart with parseFields and hands the
 * rest to applySealJson. setFieldText later lays a user's value over the texts such a field names,
 * through the same applySealJson. The lookups by name compare exactly and answer null when nothing
 * matches.
 */
#include "presets.h"

#include "cli_error.h"
#include "gbk_text.h"

namespace kelvarion::cli {

namespace {

constexpr FieldOption kFieldOptions[] = {
    {"name", "the name of the company or person"},
    {"title", "the seal's title (合同专用章, 发票专用章, ...)"},
    {"code", "the registration code"},
    {"tax-number", "the taxpayer identification number (invoice seals)"},
    {"english-name", "the name in English (foreign-invested company seals)"},
};

// Takes the ordered kind of JSON, so that the fields come out in the order they stand in the file.
// Each needs "text" and "help", for which at() throws when they are missing; "sample" and
// "optional" may be left out and then keep the defaults of PresetField.
std::vector<PresetField> parseFields(const nlohmann::ordered_json& fields, const std::string& source) {
    std::vector<PresetField> parsed;
    if (!fields.is_object()) throw OperationError(source + ": \"fields\" is not an object");
    for (const auto& [option, value] : fields.items()) {
        PresetField field;
        field.option = option;
        const std::string texts = value.at("text").get<std::string>();
        // Cuts at each plus sign: "text1+text2" gives text1 and text2, and a string without one
        // gives a single entry, so texts ends up with at least one.
        for (std::size_t start = 0;;) {
            const std::size_t plus = texts.find('+', start);
            field.texts.push_back(texts.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        field.help = value.at("help").get<std::string>();
        if (value.contains("sample")) field.sample = value.at("sample").get<std::string>();
        if (value.contains("optional")) field.optional = value.at("optional").get<bool>();
        parsed.push_back(std::move(field));
    }
    return parsed;
}

}  // namespace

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

std::span<const FieldOption> fieldOptions() { return kFieldOptions; }

const PresetField* Preset::field(const std::string& option) const {
    for (const PresetField& f : fields) {
        if (f.option == option) return &f;
    }
    return nullptr;
}

std::string Preset::fieldOptions() const {
    std::string names;
    for (const PresetField& f : fields) {
        if (!names.empty()) names += ", ";
        names += "--" + f.option;
    }
    return names;
}

Preset loadPreset(const std::string& name) {
    const PresetFile* file = findPreset(name);
    if (file == nullptr) {
        throw UsageError("--preset: unknown preset " + inQuotes(printable(name)) + " (the presets are " +
                         presetNames() + ")");
    }
    Preset preset;
    preset.name = name;
    const std::string source = "preset " + inQuotes(name);
    // This kind of JSON sorts its keys, hence the second, ordered parse for the fields below. They
    // are then erased, which leaves applySealJson the seal's own keys.
    nlohmann::json json = parseJson(file->json, source);
    if (json.contains("fields")) {
        // In the order the file gives them, which is the order of the seal.
        preset.fields = parseFields(nlohmann::ordered_json::parse(file->json)["fields"], source);
        json.erase("fields");
    }
    applySealJson(preset.seal, json, FieldSource{source, false, {}, {}});
    return preset;
}

void setFieldText(SealDescription& seal, const PresetField& field, const std::string& value, const std::string& label) {
    std::vector<std::string> parts;
    if (field.texts.size() == 1) {
        parts.push_back(value);
    } else {
        // Two columns: the first half of the characters (the larger half) in
        // the first text.
        utf16Length(value, label);  // UTF-8, or a UsageError
        const std::u32string points = utf8CodePoints(value);
        // Rounded up: 5 characters split into 3 and 2, and a single character goes to the first
        // text.
        const std::size_t first = (points.size() + 1) / 2;
        std::string a, b;
        std::size_t index = 0;
        // Walks the bytes one UTF-8 character at a time: bytes of the form 10xxxxxx belong to the
        // character before them. index counts characters and i counts bytes, so no character is
        // cut in two.
        for (std::size_t i = 0; i < value.size(); ++index) {
            std::size_t n = 1;
            while (i + n < value.size() && (static_cast<unsigned char>(value[i + n]) & 0xC0) == 0x80) ++n;
            (index < first ? a : b).append(value, i, n);
            i += n;
        }
        parts = {a, b};
    }
    nlohmann::json object = nlohmann::json::object();
    // An empty second half still goes in, as an empty string under its own key.
    for (std::size_t i = 0; i < field.texts.size() && i < parts.size(); ++i) object[field.texts[i]] = parts[i];
    FieldSource source{label, false, {}, label};
    applySealJson(seal, object, source);
}

}  // namespace kelvarion::cli
