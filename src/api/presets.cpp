/*
 * Turns the parameter layer's preset and measurement tables into C structs and builds seal
 * descriptions from named presets. presetAt and measurementAt read one static Tables, which
 * tables() fills on its first call. makePresetSeal works from the parameter layer directly: it
 * checks its arguments, lets fillFields settle the four texts, then lays out struct, faces and
 * texts in one malloc'd block. The static_asserts tie the C header to the parameter layer at
 * compile time, which the casts and the pointer arithmetic here rely on.
 */
#include "api/presets.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "api/failure.h"
#include "api/seal_description.h"
#include "api/utf8.h"
#include "parameters/measurements.h"
#include "parameters/presets.h"

namespace kelvarion::api {

using parameters::kMeasurementCount;
using parameters::kMeasurementFields;

namespace {

// measurementOf and the table's offsets step from width by index * sizeof(double); a field added
// between the two ends without a table entry stops the build here.
static_assert(offsetof(kelvarion_seal, text3ArcAngle) - offsetof(kelvarion_seal, width) ==
                  (kMeasurementCount - 1) * sizeof(double),
              "the description's measurements lie one double after the other, as the block's");
// Field masks pass into the C structs unconverted, so the bits must agree on both sides.
static_assert(KELVARION_TEXT1 == parameters::kText1 && KELVARION_TEXT2 == parameters::kText2 &&
              KELVARION_TEXT3 == parameters::kText3 && KELVARION_TEXT_SEQUENCE == parameters::kSequence);
static_assert(static_cast<int32_t>(parameters::MeasurementKind::Size) == KELVARION_MEASUREMENT_SIZE &&
              static_cast<int32_t>(parameters::MeasurementKind::Offset) == KELVARION_MEASUREMENT_OFFSET &&
              static_cast<int32_t>(parameters::MeasurementKind::Angle) == KELVARION_MEASUREMENT_ANGLE);

using parameters::kPresetCount;

// The C structs, made from the parameter layer's tables once: fixed
// arrays, nothing to allocate, nothing to fail.
struct Tables {
    std::array<kelvarion_measurement, kMeasurementCount> measurements{};
    std::array<kelvarion_preset, kPresetCount> presets{};
    std::array<std::array<kelvarion_preset_field, parameters::kMaxPresetFields>, kPresetCount> fields{};
};

const Tables& tables() {
    static const Tables t = [] {
        Tables made;
        for (std::size_t i = 0; i < kMeasurementCount; ++i) {
            const parameters::MeasurementField& m = kMeasurementFields[i];
            // The offset lets a caller reach the double in a description: with 8-byte doubles,
            // entry 3 lies 24 bytes after width.
            made.measurements[i] = {m.name, static_cast<int32_t>(m.kind),
                                    offsetof(kelvarion_seal, width) + i * sizeof(double), m.help};
        }
        const auto all = parameters::presets();
        for (std::size_t p = 0; p < kPresetCount; ++p) {
            const parameters::Preset& preset = all[p];
            for (std::size_t f = 0; f < preset.fieldCount; ++f) {
                const parameters::PresetField& field = preset.fieldSlots[f];
                made.fields[p][f] = {field.name, field.texts, field.help, field.sample, field.optional ? 1 : 0};
            }
            made.presets[p] = {preset.name, preset.description, preset.fieldCount, made.fields[p].data(), preset.rule,
                               preset.clause};
        }
        return made;
    }();
    return t;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// What a preset's texts become, before they are copied into the block:
// text1 to text3 and the sequence number.
struct Texts {
    // Slot k belongs to bit k of a field's mask: a mask of 5 (bits 0 and 2) fills text[0] and
    // text[2].
    std::array<std::string, 4> text;
};

// The value of a text given as a field; checks each pair.
void fillFields(const parameters::Preset& preset, const char* const* fields, uint32_t flags, Texts& texts) {
    std::array<bool, parameters::kMaxPresetFields> given{};
    if (fields != nullptr) {
        // The first pass only checks, and writes no text. A list that ends after a name, such as
        // "a", "x", "b", NULL, is refused at "b", whose value is the NULL, so the step of two
        // never passes the end.
        for (std::size_t i = 0; fields[i] != nullptr; i += 2) {
            const std::string_view name = fields[i];
            const char* value = fields[i + 1];
            const parameters::PresetField* field = preset.field(name);
            if (field == nullptr) {
                badArgument("fields", "the preset " + quoted(preset.name) + " has no field " + quoted(name) +
                                          " (its fields are " + parameters::fieldNames(preset) + ")");
            }
            if (value == nullptr) {
                badArgument("fields", quoted(name) + " has no value (the list is name, value pairs ending in NULL)");
            }
            // The converted text is thrown away; the conversion serves only to find a bad sequence
            // and its offset.
            std::u16string units;
            Utf8Error error{};
            if (!utf8ToUtf16(value, units, error)) {
                badArgument(std::string(name), "not UTF-8 (a bad sequence at byte " + std::to_string(error.offset) + ")");
            }
            // The field's position in the preset's slots, which is also the index the samples loop
            // tests in given.
            const std::size_t slot = static_cast<std::size_t>(field - preset.fieldSlots.data());
            if (given[slot]) badArgument("fields", quoted(name) + " is given twice");
            given[slot] = true;
        }
    }
    const auto put = [&](const parameters::PresetField& field, std::string_view value) {
        // Only a mask of exactly text1 and text2 splits the value between them; with other masks
        // each text named gets the whole value.
        if (field.texts == (parameters::kText1 | parameters::kText2)) {
            auto [first, second] = parameters::splitInHalves(value);
            texts.text[0] = std::move(first);
            texts.text[1] = std::move(second);
            return;
        }
        for (std::size_t k = 0; k < texts.text.size(); ++k) {
            if ((field.texts & (1u << k)) != 0) texts.text[k] = std::string(value);
        }
    };
    // Samples go in before the caller's values, so where two fields share a text the given one
    // wins. A field with neither value nor sample leaves the preset's own text standing.
    if ((flags & KELVARION_PRESET_SAMPLES) != 0) {
        for (std::size_t f = 0; f < preset.fieldCount; ++f) {
            const parameters::PresetField& field = preset.fieldSlots[f];
            if (!given[f] && field.sample[0] != '\0') put(field, field.sample);
        }
    }
    // The first pass has refused unknown names and null values, so the lookup can be dereferenced
    // here.
    if (fields != nullptr) {
        for (std::size_t i = 0; fields[i] != nullptr; i += 2) put(*preset.field(fields[i]), fields[i + 1]);
    }
}

}  // namespace

const kelvarion_preset* presetAt(std::size_t index) {
    const Tables& t = tables();
    return index < t.presets.size() ? &t.presets[index] : nullptr;
}

const kelvarion_measurement* measurementAt(std::size_t index) {
    const Tables& t = tables();
    return index < t.measurements.size() ? &t.measurements[index] : nullptr;
}

// The index is not checked: it must be below kMeasurementCount, or the reference falls outside the
// measurements.
double& measurementOf(kelvarion_seal& seal, std::size_t index) {
    return *reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(&seal) + offsetof(kelvarion_seal, width) +
                                      index * sizeof(double));
}

double measurementOf(const kelvarion_seal& seal, std::size_t index) {
    // The cast only shares the address arithmetic; the double is read and returned by value, and
    // the seal is not changed.
    return measurementOf(const_cast<kelvarion_seal&>(seal), index);
}

// Arguments are checked and texts filled before malloc, so a refused call has no block to release.
kelvarion_seal* makePresetSeal(const char* presetName, const char* const* fields, uint32_t flags) {
    if (presetName == nullptr) badArgument("preset", "null");
    const parameters::Preset* preset = parameters::findPreset(presetName);
    if (preset == nullptr) {
        // A name that is not UTF-8 is shown as "?", which keeps its bad bytes out of the message.
        badArgument("preset", "no preset named " + quoted(isUtf8(presetName) ? presetName : "?") +
                                  " (the presets are " + parameters::presetNames() + ")");
    }
    if ((flags & ~KELVARION_PRESET_SAMPLES) != 0) {
        badArgument("flags", std::to_string(flags) + " holds flags this library does not know");
    }
    Texts texts{{preset->texts[0], preset->texts[1], preset->texts[2], ""}};
    fillFields(*preset, fields, flags, texts);

    // One block: the description, then the faces and the texts, each with
    // its zero byte.
    const parameters::PresetExtension& extension = preset->extension;
    const std::string_view face = preset->face;
    // This sum must match the copies below byte for byte: a face of 6 bytes takes 7, an empty text
    // still takes 1, a null face nothing. A string copied but not counted here would be written
    // past the block.
    std::size_t bytes = sizeof(kelvarion_seal) + face.size() + 1;
    for (const std::string& text : texts.text) bytes += text.size() + 1;
    for (const char* own : extension.faces) bytes += own == nullptr ? 0 : std::strlen(own) + 1;
    auto* block = static_cast<uint8_t*>(std::malloc(bytes));
    if (block == nullptr) throw std::bad_alloc();
    // Value-initialised, so members not assigned below do not hold malloc's leftover bytes.
    auto* seal = new (block) kelvarion_seal{};
    char* at = reinterpret_cast<char*>(block + sizeof(kelvarion_seal));
    // Appends the text and its zero byte at the cursor, moves the cursor past them and returns
    // where the text starts.
    const auto copy = [&](std::string_view text) {
        char* start = at;
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\0';
        at += text.size() + 1;
        return start;
    };
    // Null stays null and takes no room, as in the sum above.
    const auto copyFace = [&](parameters::TextSlot slot) -> const char* {
        const char* own = extension.faces[static_cast<std::size_t>(slot)];
        return own == nullptr ? nullptr : copy(own);
    };
    // Stays ahead of the assignments, so that nothing it writes can replace a preset's value.
    kelvarion_seal_init_size(seal, sizeof *seal);
    seal->shape = static_cast<int32_t>(preset->shape);
    seal->face = copy(face);
    seal->text1 = copy(texts.text[0]);
    seal->text2 = copy(texts.text[1]);
    seal->text3 = copy(texts.text[2]);
    // The preset's measurements are in table order, which is the order of the doubles in the
    // struct.
    for (std::size_t i = 0; i < kMeasurementCount; ++i) measurementOf(*seal, i) = preset->measurements[i];
    seal->emblem = preset->star ? KELVARION_EMBLEM_STAR : 0;
    seal->colour = rgbOf(preset->colour);
    seal->dpi = preset->dpi;
    seal->text1Face = copyFace(parameters::TextSlot::Text1);
    seal->text2Face = copyFace(parameters::TextSlot::Text2);
    seal->text3Face = copyFace(parameters::TextSlot::Text3);
    seal->sequenceFace = copyFace(parameters::TextSlot::Sequence);
    seal->sequence = copy(texts.text[3]);
    seal->sequenceCharWidth = extension.sequenceCharWidth;
    seal->sequenceCharHeight = extension.sequenceCharHeight;
    seal->sequenceOffset = extension.sequenceOffset;
    seal->innerBorderWidth = extension.innerBorderWidth;
    // The caller owns the block, and one free releases it all. The text and face pointers lead
    // into it, so a plain copy of the struct is usable only while the block lives.
    return seal;
}

}  // namespace kelvarion::api
