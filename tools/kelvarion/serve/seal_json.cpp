/*
 * Turns a JSON object into a kelvarion_seal and back, checking the kind of each value on the way
 * in. applySealJson looks a key up in the library's measurement table and then in the tables of
 * member pointers below; sealJson walks the same tables, so what it writes can be read back. Texts
 * go through SealFields, whose strings hold the characters while the struct holds pointers to
 * them, so point() must run after each change to those strings. The emblem travels beside the
 * struct as an EmblemChoice. A refused value leaves as a FieldError, which carries the name of the
 * field when there is one.
 */
#include "serve/seal_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kelvarion::serve {

namespace {

using Json = nlohmann::json;

// Ties a JSON key to the text member it fills. An entry's index in the table is also its index in
// SealFields::texts_, and sealJson writes the first four entries before the measurements and the
// others after dpi. Moving an entry therefore changes the JSON order, and adding one needs a
// larger texts_.
struct TextField {
    const char* key;
    const char* kelvarion_seal::*member;
};

// Every text of a description, in the struct's order; SealFields keeps
// one string for each.
constexpr std::array<TextField, 9> kTextFields = {{
    {"face", &kelvarion_seal::face},
    {"text1", &kelvarion_seal::text1},
    {"text2", &kelvarion_seal::text2},
    {"text3", &kelvarion_seal::text3},
    {"text1Face", &kelvarion_seal::text1Face},
    {"text2Face", &kelvarion_seal::text2Face},
    {"text3Face", &kelvarion_seal::text3Face},
    {"sequence", &kelvarion_seal::sequence},
    {"sequenceFace", &kelvarion_seal::sequenceFace},
}};

// Weights are int32_t members, so they have a table apart from the lengths, and applySealJson
// reads them with wholeValue instead of numberValue.
struct WeightField {
    const char* key;
    int32_t kelvarion_seal::*member;
};
constexpr std::array<WeightField, 4> kWeightFields = {{
    {"text1Weight", &kelvarion_seal::text1Weight},
    {"text2Weight", &kelvarion_seal::text2Weight},
    {"text3Weight", &kelvarion_seal::text3Weight},
    {"sequenceWeight", &kelvarion_seal::sequenceWeight},
}};

// The lengths the description added after the twenty of the table.
struct LengthField {
    const char* key;
    double kelvarion_seal::*member;
};
// Consulted after the library's measurement table, so a key present in both would be taken from
// the library's.
constexpr std::array<LengthField, 4> kAddedLengths = {{
    {"sequenceCharWidth", &kelvarion_seal::sequenceCharWidth},
    {"sequenceCharHeight", &kelvarion_seal::sequenceCharHeight},
    {"sequenceOffset", &kelvarion_seal::sequenceOffset},
    {"innerBorderWidth", &kelvarion_seal::innerBorderWidth},
}};

// Finds the string that belongs to a member by comparing member pointers. A member that is missing
// from the table is a mistake in the calling code, not in a request, hence logic_error and not
// FieldError.
std::size_t textSlot(const char* kelvarion_seal::*member) {
    for (std::size_t i = 0; i < kTextFields.size(); ++i) {
        if (kTextFields[i].member == member) return i;
    }
    throw std::logic_error("not a text of kelvarion_seal");
}

// The table gives a byte offset from the start of the struct, so the member is reached through a
// char pointer. This holds as long as each entry of the table describes a double.
double& measurement(kelvarion_seal& seal, const kelvarion_measurement& m) {
    return *reinterpret_cast<double*>(reinterpret_cast<char*>(&seal) + m.offset);
}
double measurement(const kelvarion_seal& seal, const kelvarion_measurement& m) {
    return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(&seal) + m.offset);
}

// The library ends its table with a null entry, which stops the loop; null is also the answer for
// an unknown key, and applySealJson then tries its other tables.
const kelvarion_measurement* findMeasurement(const std::string& key) {
    for (std::size_t i = 0; const kelvarion_measurement* m = kelvarion_measurement_at(i); ++i) {
        if (key == m->name) return m;
    }
    return nullptr;
}

// Strings, booleans and null are refused, not converted: "3" in quotes is an error where 3 is
// wanted.
double numberValue(const std::string& key, const Json& value) {
    if (!value.is_number()) throw FieldError(key, key + ": a number is wanted");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw FieldError(key, key + ": not a finite number");
    return number;
}

// Accepts a whole number however JSON spells it: 400 and 400.0 both give 400, while 400.5 is
// refused. The bounds are inclusive. The unsigned branch compares with high alone, which is enough
// while low is zero or less, as it is for each caller here.
int64_t wholeValue(const std::string& key, const Json& value, int64_t low, int64_t high) {
    double number = 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const uint64_t u = value.get<uint64_t>();
            // Compared while still unsigned: a value above the int64_t range would turn negative
            // if it were cast first.
            if (u > static_cast<uint64_t>(high)) throw FieldError(key, key + ": " + std::to_string(u) + " is too large");
            return static_cast<int64_t>(u);
        }
        const int64_t whole = value.get<int64_t>();
        if (whole < low || whole > high) throw FieldError(key, key + ": " + std::to_string(whole) + " is out of range");
        return whole;
    }
    number = numberValue(key, value);
    if (number != std::floor(number)) throw FieldError(key, key + ": a whole number is wanted");
    // The range is checked before the cast below, because converting a double that int64_t cannot
    // hold is undefined behaviour.
    if (number < static_cast<double>(low) || number > static_cast<double>(high)) {
        throw FieldError(key, key + ": out of range");
    }
    return static_cast<int64_t>(number);
}

// Reads the emblem's text into a kind and, for a picture, its number: "picture:12" gives Picture
// with 12. Whether an upload with that number exists is not looked up here.
EmblemChoice parseEmblem(const Json& value) {
    if (!value.is_string()) throw FieldError("emblem", "emblem: \"none\", \"star\" or an uploaded picture is wanted");
    const std::string text = value.get<std::string>();
    EmblemChoice choice;
    if (text == "none" || text.empty()) return choice;
    if (text == "star") {
        choice.kind = EmblemChoice::Kind::Star;
        return choice;
    }
    constexpr const char* kPicture = "picture:";
    // At least one digit and at most fifteen, so the number stays below 10^15 and cannot overflow
    // 64 bits.
    if (text.rfind(kPicture, 0) == 0 && text.size() > std::strlen(kPicture) &&
        text.size() <= std::strlen(kPicture) + 15) {
        uint64_t number = 0;
        bool digits = true;
        for (std::size_t i = std::strlen(kPicture); i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') digits = false;
            // For "12" this runs 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12. A character that is no
            // digit spoils the number, but digits is false by then and the number is not used.
            number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        }
        // Zero is refused because EmblemChoice holds 0 when no picture is chosen.
        if (digits && number != 0) {
            choice.kind = EmblemChoice::Kind::Picture;
            choice.picture = number;
            return choice;
        }
    }
    // The page never names a file: a picture is uploaded and given a number.
    throw FieldError("emblem", "emblem: \"" + text.substr(0, 80) +
                                   "\" is not an emblem of this page (none, star or an uploaded picture); "
                                   "the designer opens no file a request names");
}

// The inverse of parseEmblem, so the text it gives can be sent back unchanged.
std::string emblemText(const EmblemChoice& emblem) {
    switch (emblem.kind) {
    case EmblemChoice::Kind::None: return "none";
    case EmblemChoice::Kind::Star: return "star";
    case EmblemChoice::Kind::Picture: return "picture:" + std::to_string(emblem.picture);
    }
    return "none";
}

}  // namespace

// The part before the first ": " counts as a field when it is shorter than 40 characters and looks
// like an identifier. "text1: too long" gives the field text1, while "cannot draw: too small"
// gives none because of the space. The message is kept whole in both cases.
FieldError libraryFieldError(const std::string& message) {
    const std::size_t colon = message.find(": ");
    if (colon != std::string::npos && colon > 0 && colon < 40) {
        bool identifier = true;
        for (std::size_t i = 0; i < colon; ++i) {
            const char c = message[i];
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            // Dots and brackets are allowed so that a path such as "items[2].width" passes; a
            // digit may not come first.
            if (!letter && !(digit && i > 0) && c != '_' && c != '.' && c != '[' && c != ']') identifier = false;
        }
        if (identifier) return FieldError(message.substr(0, colon), message);
    }
    return FieldError("", message);
}

SealFields::SealFields() { kelvarion_seal_init(&seal_); }

SealFields::SealFields(const kelvarion_seal& seal) {
    // The defaults go in first, so when the caller's struct is smaller than this one the members
    // past its end keep them.
    kelvarion_seal_init(&seal_);
    const uint32_t size = seal_.size;
    std::memcpy(static_cast<void*>(&seal_), &seal, std::min<std::size_t>(sizeof seal_, seal.size));
    // The copy brought the caller's size along; the struct held here has its own size, so that is
    // put back.
    seal_.size = size;
    for (std::size_t i = 0; i < kTextFields.size(); ++i) {
        const char* text = seal.*(kTextFields[i].member);
        texts_[i] = text != nullptr ? text : "";
    }
    // Until this call the copied text members still point at the caller's strings.
    point();
}

// The copied struct points into the strings of other, so it must be pointed at the new ones before
// use. No move is declared, so moving a SealFields copies it as well.
SealFields::SealFields(const SealFields& other) : seal_(other.seal_), texts_(other.texts_) { point(); }

SealFields& SealFields::operator=(const SealFields& other) {
    if (this != &other) {
        seal_ = other.seal_;
        texts_ = other.texts_;
        point();
    }
    return *this;
}

void SealFields::setText(const char* kelvarion_seal::*member, const std::string& text) {
    texts_[textSlot(member)] = text;
    // Assigning to a string may move its characters, which would leave the old pointer dangling.
    point();
}

std::string SealFields::text(const char* kelvarion_seal::*member) const { return texts_[textSlot(member)]; }

// Each text of the description points at its string, NULL when it is empty
// (a face of its own left empty is the seal's face).
void SealFields::point() {
    for (std::size_t i = 0; i < kTextFields.size(); ++i) {
        seal_.*(kTextFields[i].member) = texts_[i].empty() ? nullptr : texts_[i].c_str();
    }
}

const std::array<SealText, 4>& sealTexts() {
    static const std::array<SealText, 4> texts = {{
        {"text1", KELVARION_TEXT1, &kelvarion_seal::text1},
        {"text2", KELVARION_TEXT2, &kelvarion_seal::text2},
        {"text3", KELVARION_TEXT3, &kelvarion_seal::text3},
        {"sequence", KELVARION_TEXT_SEQUENCE, &kelvarion_seal::sequence},
    }};
    return texts;
}

// Keys are applied one by one and keys that are absent leave their fields as they were. When one
// is refused, those handled before it have already changed the request.
void applySealJson(SealRequest& request, const nlohmann::json& object) {
    if (!object.is_object()) throw FieldError("seal", "seal: an object of fields is wanted");
    // Numbers are written straight through this reference. Texts must go through setText, since
    // the next point() overwrites a pointer set here.
    kelvarion_seal& seal = request.fields.seal();
    for (const auto& [key, value] : object.items()) {
        if (const kelvarion_measurement* m = findMeasurement(key)) {
            measurement(seal, *m) = numberValue(key, value);
            continue;
        }
        bool done = false;
        for (const TextField& field : kTextFields) {
            if (key != field.key) continue;
            if (!value.is_string() && !value.is_null()) throw FieldError(key, key + ": a text is wanted");
            // A null clears the text just as an empty string does; point() then makes the member
            // NULL.
            request.fields.setText(field.member, value.is_null() ? std::string() : value.get<std::string>());
            done = true;
        }
        for (const WeightField& field : kWeightFields) {
            if (key != field.key) continue;
            // The bounds keep the value well inside int32_t, so the narrowing cast loses nothing.
            seal.*(field.member) = static_cast<int32_t>(wholeValue(key, value, -1, 100000));
            done = true;
        }
        for (const LengthField& field : kAddedLengths) {
            if (key != field.key) continue;
            seal.*(field.member) = numberValue(key, value);
            done = true;
        }
        if (done) continue;
        if (key == "shape") {
            seal.shape = static_cast<int32_t>(wholeValue(key, value, -1, 1000));
        } else if (key == "dpi") {
            seal.dpi = static_cast<uint32_t>(wholeValue(key, value, 0, 1000000));
        } else if (key == "colour") {
            if (!value.is_string()) throw FieldError(key, "colour: \"#RRGGBB\" is wanted");
            seal.colour = parseColour(key, value.get<std::string>());
        } else if (key == "emblem") {
            request.emblem = parseEmblem(value);
        } else {
            // The key comes from the request and may be very long, so the message shows its first
            // 40 characters.
            const std::string shown = key.size() > 40 ? key.substr(0, 40) + "..." : key;
            throw FieldError(key, shown + ": not a field of a seal");
        }
    }
}

// ordered_json keeps the order of insertion, so the order of the statements here is the order of
// the keys.
nlohmann::ordered_json sealJson(const SealRequest& request) {
    const kelvarion_seal& seal = request.fields.seal();
    nlohmann::ordered_json json;
    json["shape"] = seal.shape;
    for (std::size_t i = 0; i < 4; ++i) json[kTextFields[i].key] = request.fields.text(kTextFields[i].member);
    for (std::size_t i = 0; const kelvarion_measurement* m = kelvarion_measurement_at(i); ++i) {
        json[m->name] = measurement(seal, *m);
    }
    json["emblem"] = emblemText(request.emblem);
    json["colour"] = colourText(seal.colour);
    json["dpi"] = seal.dpi;
    // The faces of the single texts, the sequence and the sequence's face, which follow the first
    // four entries of the table.
    for (std::size_t i = 4; i < kTextFields.size(); ++i) {
        json[kTextFields[i].key] = request.fields.text(kTextFields[i].member);
    }
    for (const WeightField& field : kWeightFields) json[field.key] = seal.*(field.member);
    for (const LengthField& field : kAddedLengths) json[field.key] = seal.*(field.member);
    return json;
}

// Any emblem value other than the star becomes None.
EmblemChoice emblemOf(const kelvarion_seal& seal) {
    EmblemChoice choice;
    if (seal.emblem == KELVARION_EMBLEM_STAR) choice.kind = EmblemChoice::Kind::Star;
    return choice;
}

nlohmann::json parseRequestJson(const std::string& text) {
    constexpr int kMaxDepth = 8;
    // The parser calls this as it goes, so a text nested too deeply is abandoned midway, not after
    // it has been built in memory.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth) throw FieldError("", "the request nests deeper than any request of the designer");
        return true;
    };
    try {
        return Json::parse(text, limitDepth);
    } catch (const Json::exception& error) {
        throw FieldError("", std::string("the request is not JSON: ") + error.what());
    }
}

std::string colourText(uint32_t colour) {
    // One '#', six digits and the terminating zero fill the eight bytes exactly; the mask below
    // keeps the number to six digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFFu));
    return text;
}

// Takes digits in either case, so "#ff8000" and "#FF8000" both give 0xFF8000, which colourText
// writes in capitals. The short form with three digits is refused by the length test.
uint32_t parseColour(const std::string& field, const std::string& text) {
    bool ok = text.size() == 7 && text[0] == '#';
    uint32_t colour = 0;
    for (std::size_t i = 1; ok && i < text.size(); ++i) {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else ok = false;
        // Each digit moves the earlier ones up by four bits: "1A" gives 1, then 1 * 16 + 10 = 26.
        colour = colour * 16 + digit;
    }
    if (!ok) throw FieldError(field, field + ": \"" + text.substr(0, 20) + "\" is not a colour as #RRGGBB");
    return colour;
}

}  // namespace kelvarion::serve
