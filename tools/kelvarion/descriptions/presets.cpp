/*
 * Builds Preset objects from the library's table of preset seals and fills their texts by field.
 * loadPreset finds the table entry, copies its fields, then asks the library for the seal itself
 * and converts that into a SealDescription. setFieldText lets the library fill a temporary seal
 * with one field, then carries only that field's texts over through applySealJson, so they pass
 * the same checks as texts from JSON.
 */
#include "descriptions/presets.h"

#include <memory>

#include "cli/errors.h"
#include "cli/utf8_text.h"
#include "kelvarion_seal.h"
#include "cli/interface_context.h"

namespace kelvarion::cli {

namespace {

constexpr FieldOption kFieldOptions[] = {
    {"name", "the name of the company or person"},
    {"title", "the seal's title (合同专用章, 发票专用章, ...)"},
    {"code", "the registration code"},
    {"tax-number", "the taxpayer identification number (invoice seals)"},
    {"english-name", "the name in English (foreign-invested company seals)"},
    {"sequence-number", "the sequence number, (1), (2) ..., of one of a company's invoice seals"},
};

// The loop has no count to go by: kelvarion_preset_at returns null past the last entry, which ends
// it. A null result here means the name is unknown.
const kelvarion_preset* findLibraryPreset(const std::string& name) {
    for (std::size_t i = 0; const kelvarion_preset* preset = kelvarion_preset_at(i); ++i) {
        if (name == preset->name) return preset;
    }
    return nullptr;
}

std::string joinedPresetNames() {
    std::string names;
    for (const std::string& name : presetNames()) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

struct SealDeleter {
    void operator()(kelvarion_seal* seal) const { kelvarion_seal_free(seal); }
};
using OwnedSeal = std::unique_ptr<kelvarion_seal, SealDeleter>;

// The library's description of a preset with the given fields filled.
OwnedSeal librarySeal(const std::string& preset, const std::vector<const char*>& fields) {
    // The list must end with a null, so one is added to a copy of the caller's option and value
    // pairs.
    std::vector<const char*> list = fields;
    list.push_back(nullptr);
    kelvarion_seal* seal = nullptr;
    if (kelvarion_seal_preset(interfaceContext(), preset.c_str(), list.data(), 0, &seal) != KELVARION_OK) {
        throw UsageError("preset " + inQuotes(preset) + ": " + interfaceMessage());
    }
    return OwnedSeal(seal);
}

// Expects one of the four names loadPreset puts into PresetField::texts; whatever is not text1 to
// text3 is read as the sequence. An unset text comes back as "", because a JSON string cannot be
// built from a null pointer.
const char* textOf(const kelvarion_seal& seal, const std::string& text) {
    const char* value = text == "text1" ? seal.text1 : text == "text2" ? seal.text2 : text == "text3" ? seal.text3
                                                                                                    : seal.sequence;
    return value == nullptr ? "" : value;
}

}  // namespace

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (std::size_t i = 0; const kelvarion_preset* preset = kelvarion_preset_at(i); ++i) names.emplace_back(preset->name);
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
    const kelvarion_preset* found = findLibraryPreset(name);
    if (found == nullptr) {
        throw UsageError("--preset: unknown preset " + inQuotes(printable(name)) + " (the presets are " +
                         joinedPresetNames() + ")");
    }
    Preset preset;
    preset.name = name;
    preset.rule = found->rule;
    preset.clause = found->clause;
    for (std::size_t i = 0; i < found->field_count; ++i) {
        const kelvarion_preset_field& f = found->fields[i];
        PresetField field{f.name, {}, f.help, f.sample, f.optional != 0};
        // One field may carry several bits: with those of text1 and text2 set it gets both names,
        // in this order.
        for (const auto& [bit, text] : {std::pair{KELVARION_TEXT1, "text1"}, std::pair{KELVARION_TEXT2, "text2"},
                                        std::pair{KELVARION_TEXT3, "text3"},
                                        std::pair{KELVARION_TEXT_SEQUENCE, "sequence"}}) {
            if ((f.texts & bit) != 0) field.texts.emplace_back(text);
        }
        preset.fields.push_back(std::move(field));
    }
    // sealFromLibrary copies the texts, so the library's seal can be freed when this function
    // returns.
    const OwnedSeal seal = librarySeal(name, {});
    preset.seal = sealFromLibrary(*seal);
    preset.seal.description = found->description;
    return preset;
}

void Preset::setFieldText(SealDescription& seal, const PresetField& field, const std::string& value,
                          const std::string& label) const {
    utf16Length(value, label);  // UTF-8, or a UsageError naming the option
    // Only this field is filled here, so the other texts of the temporary seal say nothing about
    // `seal` and are not copied.
    const OwnedSeal filled = librarySeal(name, {field.option.c_str(), value.c_str()});
    nlohmann::json object = nlohmann::json::object();
    for (const std::string& text : field.texts) object[text] = textOf(*filled, text);
    applySealJson(seal, object, FieldSource{label, false, {}, label});
}

}  // namespace kelvarion::cli
