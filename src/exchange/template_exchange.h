// A seal template (the shape code and the parameter block) as one line of
// Base64 text: the 1780 template bytes encode to 2376 characters ending in
// "==". The same 1780 bytes follow the name in a template store record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "exchange/base64_codec.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::exchange {

#pragma pack(push, 1)
struct TemplateBytes {
    int32_t shape;  // stored as passed, not validated
    parameters::SealParameters parameters;
};
#pragma pack(pop)

static_assert(offsetof(TemplateBytes, parameters) == 4);
static_assert(sizeof(TemplateBytes) == 1780);

inline constexpr uint32_t kTemplateTextLength = 2376;
static_assert(base64Length(sizeof(TemplateBytes)) == kTemplateTextLength);

// Writes the template text of a seal's arguments and a zero byte into text
// (2377 bytes). Identical arguments give identical texts. A null text gets
// nothing.
void templateToBase64(int32_t shape, char* text, const parameters::SealArguments& arguments);

// The template bytes a text holds: a text of 2376 characters that decodes
// to exactly 1780 bytes; nullopt for any other text or a null one.
std::optional<TemplateBytes> decodeTemplateText(const char* text);

// Loads a template text: true, and every output written, when the text is
// 2376 characters long and decodes to exactly 1780 bytes; false, and no
// output written, for any other text or a null pointer among the text and
// the outputs.
bool loadFromBase64(int32_t* shape, const char* text, const parameters::SealOutputs& outputs);

}  // namespace kelvarion::exchange
