// A seal as the page sends it and gets it back: a JSON object whose keys are
// the fields of the library's kelvarion_seal, read into a description that
// owns its texts. The measurements are the library's table; the emblem is
// "none", "star" or a picture the page uploaded ("picture:N"), never a file.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "kelvarion_seal.h"

namespace kelvarion::serve {

// A request field the page must change: `field` names it ("" for the
// request as a whole), the message says why.
class FieldError : public std::runtime_error {
public:
    FieldError(std::string field, const std::string& message)
        : std::runtime_error(message), field_(std::move(field)) {}
    const std::string& field() const { return field_; }

private:
    std::string field_;
};

// The library's message split into the field it names ("dpi: 0; at least 1
// dot per inch" names dpi) and the message; no field when it names none.
FieldError libraryFieldError(const std::string& message);

// A kelvarion_seal whose texts point into strings of its own.
class SealFields {
public:
    SealFields();
    explicit SealFields(const kelvarion_seal& seal);  // copies the texts
    SealFields(const SealFields& other);
    SealFields& operator=(const SealFields& other);

    const kelvarion_seal& seal() const { return seal_; }
    kelvarion_seal& seal() { return seal_; }
    void setText(const char* kelvarion_seal::*member, const std::string& text);
    std::string text(const char* kelvarion_seal::*member) const;

private:
    void point();

    kelvarion_seal seal_{};
    std::array<std::string, 9> texts_;
};

// What the page chose as the emblem.
struct EmblemChoice {
    enum class Kind { None, Star, Picture } kind = Kind::None;
    uint64_t picture = 0;  // Picture: the number the upload was given
};

struct SealRequest {
    SealFields fields;
    EmblemChoice emblem;
};

// Lays the keys of `object` over `request`. FieldError naming the key for a
// key no seal has or a value of the wrong kind; the library checks ranges
// when the seal is drawn.
void applySealJson(SealRequest& request, const nlohmann::json& object);

// Every field of the seal as JSON, in the struct's order.
nlohmann::ordered_json sealJson(const SealRequest& request);

// The emblem a description the library made (a preset, a template) draws.
EmblemChoice emblemOf(const kelvarion_seal& seal);

// The texts a preset's fields fill, by their names in the seal ("text1",
// "text2", "text3", "sequence") and the member each is.
struct SealText {
    const char* key;
    uint32_t set;  // KELVARION_TEXT*
    const char* kelvarion_seal::*member;
};
const std::array<SealText, 4>& sealTexts();

// JSON text parsed, nesting at most a few levels deep (no request needs
// more, and a deep one costs the parser memory for nothing); FieldError
// for anything else.
nlohmann::json parseRequestJson(const std::string& text);

// "#RRGGBB" for a colour 0xRRGGBB, and back (FieldError naming `field`).
std::string colourText(uint32_t colour);
uint32_t parseColour(const std::string& field, const std::string& text);

}  // namespace kelvarion::serve
