// TemplateToBase64: a seal's shape and parameters as template text.
#include "exchange/template_exchange.h"

namespace kelvarion::exchange {

void templateToBase64(int32_t shape, char* text, const parameters::SealArguments& arguments) {
    if (text == nullptr) return;
    const TemplateBytes bytes{shape, parameters::buildSealParameters(arguments)};
    encodeBase64(reinterpret_cast<const uint8_t*>(&bytes), sizeof bytes, text);
}

}  // namespace kelvarion::exchange
