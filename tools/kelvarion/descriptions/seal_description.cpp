/*
 * Reads seal fields from JSON into a SealDescription, checks them, and converts the result to the
 * library's struct, back from it, and out to JSON again. applySealJson lays one object over an
 * existing seal, so sources can be applied in turn with later values winning; it checks each field
 * alone, while validateSeal checks width, height and dpi together. The style fields are driven by
 * the kStyleKeys table, which reading, writing and both library conversions share. Measurements
 * follow the library's own table, whose index is also the index into the seal's measurements. Bad
 * values raise a UsageError, unreadable files an OperationError.
 */
#include "descriptions/seal_description.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "cli/errors.h"
#include "descriptions/colour.h"
#include "cli/utf8_text.h"

namespace kelvarion::cli {

namespace {

struct ShapeName {
    const char* name;
    int32_t code;
};

// The spelling here is what shapeName writes; reading compares folded names. The codes run from 1
// to 7 without a gap, and applySealJson checks its range against those same two ends, so a new
// shape needs both changed.
constexpr ShapeName kShapeNames[] = {
    {"round", 1},
    {"triangle", 2},
    {"diamond", 3},
    {"rectangle-one-line", 4},
    {"rectangle-two-lines", 5},
    {"rectangle-two-columns", 6},
    {"rectangle-three-lines", 7},
};

// "Rectangle_One-Line" and "rectangleoneline" compare equal.
std::string foldName(const std::string& name) {
    std::string folded;
    for (char c : name) {
        // Separators are dropped wherever they stand, so a name made only of them folds to an
        // empty string, which matches no shape.
        if (c == '-' || c == '_' || c == ' ') continue;
        folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return folded;
}

// Empty text is not a number here, which keeps std::stoi in applySealJson from being called on
// nothing.
bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Texts and paths reach the library as C strings: a U+0000 in one would cut
// it short without a word, so it is refused.
const std::string& requireString(const nlohmann::json& value, const std::string& label) {
    if (!value.is_string()) throw UsageError(label + ": expected a text, got " + value.dump());
    const std::string& text = value.get_ref<const std::string&>();
    if (text.find('\0') != std::string::npos) {
        throw UsageError(label + ": the text holds the character U+0000, which would end it there");
    }
    return text;
}

double requireNumber(const nlohmann::json& value, const std::string& label) {
    if (!value.is_number()) throw UsageError(label + ": expected a number, got " + value.dump());
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw UsageError(label + ": " + value.dump() + " is not a finite number");
    return number;
}

// A whole number from JSON: an integer, or a double with no fraction. One
// past 64 bits (or a double past 1e15) is out of every range the callers
// check; it is reported as written, not as what it would wrap to.
int64_t requireInteger(const nlohmann::json& value, const std::string& label) {
    // Unsigned values are tested first because is_number_integer is true for them too. Read
    // straight as int64_t, 18446744073709551615 would turn into -1 and be reported as that.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
            throw UsageError(label + ": " + value.dump() + " is out of range");
        }
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    const double number = requireNumber(value, label);
    // 300.0 passes as 300, while 300.5 is refused rather than rounded.
    if (number != std::trunc(number)) throw UsageError(label + ": " + formatNumber(number) + " is not a whole number");
    // The limit keeps the cast below defined, and under it a double still holds every whole number
    // exactly.
    if (std::fabs(number) > 1e15) throw UsageError(label + ": " + formatNumber(number) + " is out of range");
    return static_cast<int64_t>(number);
}

// The length compared is the count of units from utf16Length, not the bytes of the UTF-8 text. A
// text of exactly maxUnits is accepted, and an empty one passes as well.
std::string checkedText(const nlohmann::json& value, const std::string& label, std::size_t maxUnits) {
    const std::string& text = requireString(value, label);
    const std::size_t units = utf16Length(text, label);
    if (units > maxUnits) {
        throw UsageError(label + ": the text is " + std::to_string(units) + " characters long, at most " +
                         std::to_string(maxUnits) + " fit");
    }
    return text;
}

// Both ends of a range are allowed, so 0 and 360 are valid angles. Call requireNumber first: NaN
// fails every comparison below and would get through. A kind not listed here is not checked at
// all.
void checkMeasurement(double value, int32_t kind, const std::string& label) {
    switch (kind) {
    case KELVARION_MEASUREMENT_SIZE:
        if (value < 0 || value > kMaxLength) {
            throw UsageError(label + ": " + formatNumber(value) + " is out of range (a size is 0 to " +
                             formatNumber(kMaxLength) + " mm)");
        }
        break;
    case KELVARION_MEASUREMENT_OFFSET:
        if (std::fabs(value) > kMaxLength) {
            throw UsageError(label + ": " + formatNumber(value) + " is out of range (an offset is -" +
                             formatNumber(kMaxLength) + " to " + formatNumber(kMaxLength) + " mm)");
        }
        break;
    case KELVARION_MEASUREMENT_ANGLE:
        if (value < 0 || value > 360) {
            throw UsageError(label + ": " + formatNumber(value) + " is out of range (an angle is 0 to 360 degrees)");
        }
        break;
    }
}

// Both "" and "none" mean no emblem and are stored as an empty string. A relative path is taken
// from the base directory of its source: "logo.png" with the base "seals" becomes
// "seals/logo.png". Without a base directory it stays as given. A file that is really called
// "none" has to be written as "./none". Whether the file exists is not checked here.
std::string resolveEmblem(const std::string& value, const FieldSource& source) {
    if (value.empty() || value == "none") return {};
    if (value == kStarEmblem) return value;
    const std::filesystem::path path(value);
    if (path.is_relative() && !source.baseDirectory.empty()) return (source.baseDirectory / path).string();
    return value;
}

// The style fields by key, in the order a description lists them, with
// the library description's field of each.
struct StyleKey {
    const char* key;
    const char* help;
    // In each row exactly one of text, weight and length is set, together with the library member
    // that matches it. The loops over kStyleKeys test these three against null to learn the type
    // of a field, so a row with none or two of them would break the conversions.
    std::string SealStyles::*text = nullptr;
    const char* kelvarion_seal::*libraryText = nullptr;
    int32_t SealStyles::*weight = nullptr;
    int32_t kelvarion_seal::*libraryWeight = nullptr;
    double SealStyles::*length = nullptr;
    double kelvarion_seal::*libraryLength = nullptr;
    int32_t kind = 0;  // of a length: KELVARION_MEASUREMENT_SIZE or _OFFSET
    // Read for texts only; weights and lengths leave it at its default.
    std::size_t maxUnits = kMaxFaceUnits;
};

// The values are matched to the members of StyleKey by position, so a member added or moved there
// means changing the nulls in these three builders too.
constexpr StyleKey textKey(const char* key, const char* help, std::string SealStyles::*text,
                           const char* kelvarion_seal::*library, std::size_t maxUnits = kMaxFaceUnits) {
    return {key, help, text, library, nullptr, nullptr, nullptr, nullptr, 0, maxUnits};
}
constexpr StyleKey weightKey(const char* key, const char* help, int32_t SealStyles::*weight,
                             int32_t kelvarion_seal::*library) {
    return {key, help, nullptr, nullptr, weight, library};
}
constexpr StyleKey lengthKey(const char* key, const char* help, double SealStyles::*length,
                             double kelvarion_seal::*library, int32_t kind) {
    return {key, help, nullptr, nullptr, nullptr, nullptr, length, library, kind};
}

// The order here is the order in which sealToJson writes the fields and styleFields lists them.
// One row is enough to have a field read, checked, written and converted both ways, once
// SealStyles and kelvarion_seal have the member. A key must differ from the measurement names,
// since applySealJson looks here first and would never reach the measurement.
const StyleKey kStyleKeys[] = {
    textKey("text1Face", "a face for text1 alone (its own face), e.g. 仿宋; default: fontFace", &SealStyles::text1Face,
            &kelvarion_seal::text1Face),
    textKey("text2Face", "a face for text2 alone, e.g. Arial for digits", &SealStyles::text2Face,
            &kelvarion_seal::text2Face),
    textKey("text3Face", "a face for text3 alone", &SealStyles::text3Face, &kelvarion_seal::text3Face),
    weightKey("text1Weight", "the weight of text1, 1-1000 (400 regular, 700 bold, 900 heavy); 0: the shape's own",
              &SealStyles::text1Weight, &kelvarion_seal::text1Weight),
    weightKey("text2Weight", "the weight of text2; 0: the shape's own", &SealStyles::text2Weight,
              &kelvarion_seal::text2Weight),
    weightKey("text3Weight", "the weight of text3; 0: the shape's own", &SealStyles::text3Weight,
              &kelvarion_seal::text3Weight),
    textKey("sequence", "round seals: a sequence number as a line of its own, e.g. (1)", &SealStyles::sequence,
            &kelvarion_seal::sequence, kMaxTextUnits),
    textKey("sequenceFace", "a face for the sequence number", &SealStyles::sequenceFace,
            &kelvarion_seal::sequenceFace),
    weightKey("sequenceWeight", "the weight of the sequence number; 0: bold", &SealStyles::sequenceWeight,
              &kelvarion_seal::sequenceWeight),
    lengthKey("sequenceCharWidth", "character width of the sequence number, mm", &SealStyles::sequenceCharWidth,
              &kelvarion_seal::sequenceCharWidth, KELVARION_MEASUREMENT_SIZE),
    lengthKey("sequenceCharHeight", "character height of the sequence number, mm", &SealStyles::sequenceCharHeight,
              &kelvarion_seal::sequenceCharHeight, KELVARION_MEASUREMENT_SIZE),
    lengthKey("sequenceOffset", "how far the top of the sequence number lies below the centre, mm",
              &SealStyles::sequenceOffset, &kelvarion_seal::sequenceOffset, KELVARION_MEASUREMENT_OFFSET),
    lengthKey("innerBorderWidth", "line width of the inner border, mm (0: as wide as the border)",
              &SealStyles::innerBorderWidth, &kelvarion_seal::innerBorderWidth, KELVARION_MEASUREMENT_SIZE),
};

// A style key's value laid over `seal`; false when `key` is none.
bool applyStyle(SealStyles& styles, const std::string& key, const nlohmann::json& value, const std::string& label) {
    // The value is stored only after its checks, so a throw leaves the field as it was. Returning
    // false tells applySealJson to try the key as a measurement instead of reporting it at once.
    for (const StyleKey& style : kStyleKeys) {
        if (key != style.key) continue;
        if (style.text != nullptr) {
            // Drawn through the UTF-8 interface: any character a font has.
            const std::string& text = requireString(value, label);
            const std::size_t units = utf16Length(text, label);
            if (units > style.maxUnits) {
                throw UsageError(label + ": the text is " + std::to_string(units) + " characters long, at most " +
                                 std::to_string(style.maxUnits) + " fit");
            }
            styles.*style.text = text;
        } else if (style.weight != nullptr) {
            const int64_t weight = requireInteger(value, label);
            // Checked while still 64 bits wide, so that a huge number is refused before the cast
            // below could cut it down to a valid weight.
            if (weight < 0 || weight > 1000) {
                throw UsageError(label + ": " + std::to_string(weight) +
                                 " is out of range (a weight is 1 to 1000, 400 regular, 700 bold; 0: the shape's own)");
            }
            styles.*style.weight = static_cast<int32_t>(weight);
        } else {
            const double number = requireNumber(value, label);
            checkMeasurement(number, style.kind, label);
            styles.*style.length = number;
        }
        return true;
    }
    return false;
}

}  // namespace

std::vector<StyleField> styleFields() {
    std::vector<StyleField> fields;
    for (const StyleKey& style : kStyleKeys) {
        // Follows the rule of the table: a row that is neither a text nor a weight is a length.
        fields.push_back({style.key, style.help,
                          style.text != nullptr     ? StyleField::Kind::Text
                          : style.weight != nullptr ? StyleField::Kind::Whole
                                                    : StyleField::Kind::Number});
    }
    return fields;
}

// Zero and the empty text count as not given, so a weight set to 0 on purpose looks the same as
// one never set.
bool SealStyles::empty() const {
    for (const StyleKey& style : kStyleKeys) {
        if (style.text != nullptr && !(this->*style.text).empty()) return false;
        if (style.weight != nullptr && this->*style.weight != 0) return false;
        if (style.length != nullptr && this->*style.length != 0) return false;
    }
    return true;
}

// The struct returned borrows its texts: the pointers lead into the strings of `seal`, which has
// to outlive it and must not have its texts changed while it is in use. Passing a temporary here
// would leave them dangling.
kelvarion_seal librarySeal(const SealDescription& seal) {
    kelvarion_seal out;
    kelvarion_seal_init(&out);
    out.shape = seal.shape;
    out.face = seal.fontFace.c_str();
    out.text1 = seal.text1.c_str();
    out.text2 = seal.text2.c_str();
    out.text3 = seal.text3.c_str();
    auto* bytes = reinterpret_cast<unsigned char*>(&out);
    // Each measurement is a double at a byte offset the library names, so no member is spelled out
    // here. The index has to run in step with seal.measurements, which is why both conversions and
    // measurementFields walk the same table from 0 until it returns null.
    for (std::size_t i = 0; const kelvarion_measurement* m = kelvarion_measurement_at(i); ++i) {
        std::memcpy(bytes + m->offset, &seal.measurements[i], sizeof(double));
    }
    // Only a star on a round seal is passed on. An emblem that is a path, or a star on another
    // shape, becomes 0, so the path is not carried by this struct.
    out.emblem = seal.emblem == kStarEmblem && seal.shape == KELVARION_SHAPE_ROUND ? KELVARION_EMBLEM_STAR : 0;
    // SealDescription keeps red in the lowest byte and the library struct gets it in the third:
    // 0x3C14DC goes out as 0xDC143C. The masks also clear the top byte.
    out.colour = ((seal.colour >> 16) & 0xFF) | (seal.colour & 0xFF00) | ((seal.colour & 0xFF) << 16);
    out.dpi = seal.dpi;
    for (const StyleKey& style : kStyleKeys) {
        if (style.text != nullptr) {
            const std::string& text = seal.styles.*style.text;
            // An unset style text is passed as null, unlike text1 to text3 above, which are passed
            // as empty strings. sealFromLibrary turns null back into an empty string.
            out.*style.libraryText = text.empty() ? nullptr : text.c_str();
        }
        if (style.weight != nullptr) out.*style.libraryWeight = seal.styles.*style.weight;
        if (style.length != nullptr) out.*style.libraryLength = seal.styles.*style.length;
    }
    return out;
}

// The table is built once, on the first call, and the reference stays valid until the program
// ends. An entry's position is the index that SealDescription::measurement takes.
const std::vector<MeasurementField>& measurementFields() {
    static const std::vector<MeasurementField> fields = [] {
        std::vector<MeasurementField> table;
        for (std::size_t i = 0; const kelvarion_measurement* m = kelvarion_measurement_at(i); ++i) {
            table.push_back({m->name, m->kind, m->help});
        }
        return table;
    }();
    return fields;
}

// The reverse of librarySeal. Every text is copied, so the result does not depend on `from`
// afterwards. The description is left empty for the caller to fill, as loadPreset does.
SealDescription sealFromLibrary(const kelvarion_seal& from) {
    SealDescription seal;
    seal.shape = from.shape;
    // A std::string must not be built from a null pointer, so an unset text is made empty first.
    seal.fontFace = from.face == nullptr ? "" : from.face;
    seal.text1 = from.text1 == nullptr ? "" : from.text1;
    seal.text2 = from.text2 == nullptr ? "" : from.text2;
    seal.text3 = from.text3 == nullptr ? "" : from.text3;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&from);
    for (std::size_t i = 0; const kelvarion_measurement* m = kelvarion_measurement_at(i); ++i) {
        std::memcpy(&seal.measurement(i), bytes + m->offset, sizeof(double));
    }
    // Any emblem other than the star ends up as no emblem.
    seal.emblem = from.emblem == KELVARION_EMBLEM_STAR ? kStarEmblem : "";
    // Swapping red and blue undoes itself, so this is the same expression as in librarySeal.
    seal.colour = ((from.colour >> 16) & 0xFF) | (from.colour & 0xFF00) | ((from.colour & 0xFF) << 16);
    seal.dpi = from.dpi;
    for (const StyleKey& style : kStyleKeys) {
        if (style.text != nullptr) {
            const char* text = from.*style.libraryText;
            seal.styles.*style.text = text == nullptr ? "" : text;
        }
        if (style.weight != nullptr) seal.styles.*style.weight = from.*style.libraryWeight;
        if (style.length != nullptr) seal.styles.*style.length = from.*style.libraryLength;
    }
    return seal;
}

// Chooses how an error names a field: a fixed label goes before all else, then the option as
// typed, then the source and key. For the key "dpi" that gives "--dpi" on the command line and
// "seal.json: dpi" for a source named seal.json.
std::string FieldSource::label(const std::string& key) const {
    if (!optionLabel.empty()) return optionLabel;
    if (commandLine) return "--" + key;
    return name + ": " + key;
}

// Returns 0 for an unknown name, which is no valid code, so callers can test for it. "oval" and
// "circle" are read as round, but shapeName never writes them.
int32_t shapeFromName(const std::string& name) {
    const std::string folded = foldName(name);
    if (folded == "oval" || folded == "circle") return 1;
    for (const ShapeName& shape : kShapeNames) {
        if (folded == foldName(shape.name)) return shape.code;
    }
    return 0;
}

// A code outside the table is written as its number, so 9 gives "9" rather than an error.
std::string shapeName(int32_t shape) {
    for (const ShapeName& named : kShapeNames) {
        if (named.code == shape) return named.name;
    }
    return std::to_string(shape);
}

std::string shapeNames() {
    std::string names;
    for (const ShapeName& shape : kShapeNames) {
        if (!names.empty()) names += ", ";
        names += shape.name;
    }
    return names;
}

// There are 25.4 mm to an inch, and the fraction is cut off, not rounded: 40 mm at 300 dpi is
// 472.44 and gives 472 pixels, while 0.05 mm is 0.59 and gives 0.
int64_t imagePixels(double millimetres, uint32_t dpi) {
    return static_cast<int64_t>(millimetres * (static_cast<double>(dpi) / 25.4));
}

// Fields missing from the object keep their value in `seal`. Fields are stored one at a time, so
// when a later one throws, the earlier ones have already changed. This JSON type keeps its keys
// sorted, so with several bad fields the first in key order is reported, not the first written.
void applySealJson(SealDescription& seal, const nlohmann::json& object, const FieldSource& source) {
    if (!object.is_object()) {
        throw UsageError(source.name + ": expected a JSON object of seal fields, got " +
                         std::string(object.type_name()));
    }
    for (const auto& [key, value] : object.items()) {
        const std::string label = source.label(key);
        if (key == "shape") {
            int64_t code = 0;
            if (value.is_string()) {
                const std::string& name = value.get_ref<const std::string&>();
                // Up to three digits are read as a code, so std::stoi cannot overflow; a longer
                // run of digits is looked up as a name and not found. "4" gives 4, "0" is reported
                // as an unknown shape, and "9" goes on to the range check below.
                code = isDigits(name) && name.size() < 4 ? std::stoi(name) : shapeFromName(name);
                if (code == 0) {
                    throw UsageError(label + ": unknown shape " + inQuotes(name) + " (use " + shapeNames() +
                                     ", or a code 1 to 7)");
                }
            } else {
                code = requireInteger(value, label);
            }
            if (code < 1 || code > 7) {
                throw UsageError(label + ": " + std::to_string(code) + " is out of range (a shape code is 1 to 7)");
            }
            seal.shape = static_cast<int32_t>(code);
        } else if (key == "fontFace") {
            seal.fontFace = checkedText(value, label, kMaxFaceUnits);
        } else if (key == "text1") {
            seal.text1 = checkedText(value, label, kMaxTextUnits);
        } else if (key == "text2") {
            seal.text2 = checkedText(value, label, kMaxTextUnits);
        } else if (key == "text3") {
            seal.text3 = checkedText(value, label, kMaxTextUnits);
        } else if (key == "emblem") {
            seal.emblem = resolveEmblem(requireString(value, label), source);
        } else if (key == "colour") {
            const std::string& text = requireString(value, label);
            const auto colour = parseColour(text);
            if (!colour) {
                throw UsageError(label + ": unknown colour " + inQuotes(text) + " (use #RRGGBB or one of " +
                                 colourNames() + ")");
            }
            // Already has red in the lowest byte, the order in which SealDescription stores it.
            seal.colour = *colour;
        } else if (key == "dpi") {
            const int64_t dpi = requireInteger(value, label);
            // The range is checked before the cast to 32 unsigned bits, where a negative number
            // would become a very large one.
            if (dpi < 1 || dpi > kMaxDpi) {
                throw UsageError(label + ": " + std::to_string(dpi) + " is out of range (1 to " +
                                 std::to_string(kMaxDpi) + " dpi)");
            }
            seal.dpi = static_cast<uint32_t>(dpi);
        } else if (key == "description") {
            seal.description = requireString(value, label);
        } else {
            // Style keys are tried before measurements; `continue` skips the search and the
            // unknown key error below.
            if (applyStyle(seal.styles, key, value, label)) continue;
            bool found = false;
            const std::vector<MeasurementField>& fields = measurementFields();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (key != fields[i].name) continue;
                const double number = requireNumber(value, label);
                checkMeasurement(number, fields[i].kind, label);
                // Works because measurementFields lists its entries in the order of the seal's own
                // measurements.
                seal.measurement(i) = number;
                found = true;
                break;
            }
            if (!found) {
                // On the command line the key came from an option, so the message speaks of an
                // option instead of a key.
                throw UsageError(source.commandLine ? "unknown option " + label
                                                    : source.name + ": unknown key " + inQuotes(key));
            }
        }
    }
}

// Checks what no single field can show, so it belongs after all sources have been applied: a width
// is fine or too small only together with the final dpi. A seal whose size is still 0 is refused
// here.
void validateSeal(const SealDescription& seal) {
    const int64_t width = imagePixels(seal.measurement(kWidth), seal.dpi);
    const int64_t height = imagePixels(seal.measurement(kHeight), seal.dpi);
    const auto tooSmall = [&](const char* key, double mm) {
        return UsageError(std::string(key) + ": " + formatNumber(mm) + " mm is less than one pixel at " +
                          std::to_string(seal.dpi) + " dpi (give the seal a size, or start from a --preset)");
    };
    if (width < 1) throw tooSmall("width", seal.measurement(kWidth));
    if (height < 1) throw tooSmall("height", seal.measurement(kHeight));
    // Rows are padded to a multiple of four bytes at one byte a pixel: 473 pixels take 476 bytes,
    // and 472 stay at 472. The checks above have made sure both numbers are positive, as a
    // negative one would become huge in the unsigned cast.
    const uint64_t stride = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    if (stride * static_cast<uint64_t>(height) > kMaxImageBytes) {
        throw UsageError("width and height: " + formatNumber(seal.measurement(kWidth)) + " x " +
                         formatNumber(seal.measurement(kHeight)) + " mm at " + std::to_string(seal.dpi) +
                         " dpi needs an image of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, more than 1 GiB");
    }
}

// ordered_json keeps the fields in the order they are added here, where the plain JSON type would
// sort them. What is written uses the keys and spellings applySealJson reads, such as "none" for a
// missing emblem.
nlohmann::ordered_json sealToJson(const SealDescription& seal) {
    nlohmann::ordered_json object;
    if (!seal.description.empty()) object["description"] = seal.description;
    object["shape"] = shapeName(seal.shape);
    object["fontFace"] = seal.fontFace;
    object["text1"] = seal.text1;
    object["text2"] = seal.text2;
    object["text3"] = seal.text3;
    const std::vector<MeasurementField>& fields = measurementFields();
    for (std::size_t i = 0; i < fields.size(); ++i) object[fields[i].name] = seal.measurement(i);
    object["emblem"] = seal.emblem.empty() ? "none" : seal.emblem;
    object["colour"] = formatColour(seal.colour);
    object["dpi"] = seal.dpi;
    // Unset styles are written too, as "" or 0. Laid over another seal, the output therefore
    // clears that seal's styles instead of letting them show through.
    for (const StyleKey& style : kStyleKeys) {
        if (style.text != nullptr) object[style.key] = seal.styles.*style.text;
        if (style.weight != nullptr) object[style.key] = seal.styles.*style.weight;
        if (style.length != nullptr) object[style.key] = seal.styles.*style.length;
    }
    return object;
}

nlohmann::json parseJson(const std::string& text, const std::string& sourceName) {
    // JSON lets an object repeat a key and the parser keeps the last; a
    // description that gives a field twice is a mistake, so it is refused.
    std::vector<std::set<std::string>> keysSeen;  // one set per object being read
    // Called by the parser as it reads. keysSeen works as a stack with the innermost object on
    // top, so {"a":{"x":1},"b":{"x":2}} is accepted because each x falls into a set of its own,
    // while {"x":1,"x":2} is refused at the second x.
    const auto refuseDuplicates = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            keysSeen.emplace_back();
        } else if (event == Event::object_end) {
            keysSeen.pop_back();
        } else if (event == Event::key && !keysSeen.back().insert(parsed.get<std::string>()).second) {
            throw UsageError(sourceName + ": duplicate key " + inQuotes(parsed.get<std::string>()));
        }
        // True tells the parser to keep the value; false would drop it from the result.
        return true;
    };
    try {
        return nlohmann::json::parse(text, refuseDuplicates);
    } catch (const nlohmann::json::exception& error) {
        // A syntax error, or a number too large for a double (out_of_range.406).
        // The library's message starts with "[json.exception.parse_error.101] "; keep what follows.
        std::string message = error.what();
        const std::size_t bracket = message.find("] ");
        if (bracket != std::string::npos) message = message.substr(bracket + 2);
        throw UsageError(sourceName + ": malformed JSON: " + message);
    }
}

// The path "-" means standard input, read to its end, so a second call with it finds nothing more.
// `what` only opens the error messages.
std::string readFile(const std::string& path, const std::string& what) {
    if (path == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        if (std::cin.bad()) throw OperationError(what + ": cannot read standard input");
        return text.str();
    }
    // With an error code given, is_directory does not throw. A missing path simply counts as no
    // directory and is reported by the open below. The test comes first because on Linux a
    // directory can be opened and only fails once it is read.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw OperationError(what + ": cannot read " + inQuotes(path) + ": it is a directory");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) throw OperationError(what + ": cannot read " + inQuotes(path) + ": " + std::strerror(errno));
    // The extra parentheses round the first argument keep this from being parsed as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw OperationError(what + ": cannot read " + inQuotes(path));
    return text;
}

}  // namespace kelvarion::cli
