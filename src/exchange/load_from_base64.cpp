// LoadFromBase64: a template text handed back field by field.
#include <cstring>

#include "exchange/template_exchange.h"

namespace kelvarion::exchange {

std::optional<TemplateBytes> decodeTemplateText(const char* text) {
    if (text == nullptr || strnlen(text, kTemplateTextLength + 1) != kTemplateTextLength) return std::nullopt;
    // A text of 2376 characters decodes to at most 1782 bytes. It is a
    // template when its first "=" stands at index 2373 or 2374.
    uint8_t decoded[decodeCapacity(kTemplateTextLength)] = {};
    static_assert(sizeof decoded >= 1782 && sizeof decoded >= sizeof(TemplateBytes));
    if (decodeBase64(text, decoded) != sizeof(TemplateBytes)) return std::nullopt;
    TemplateBytes bytes;
    std::memcpy(&bytes, decoded, sizeof bytes);
    return bytes;
}

bool loadFromBase64(int32_t* shape, const char* text, const parameters::SealOutputs& outputs) {
    if (text == nullptr || shape == nullptr || !outputs.complete()) return false;
    const std::optional<TemplateBytes> bytes = decodeTemplateText(text);
    if (!bytes) return false;
    parameters::writeSealOutputs(bytes->parameters, outputs);
    *shape = bytes->shape;
    return true;
}

}  // namespace kelvarion::exchange
