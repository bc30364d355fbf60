// GetTemplateBase64Size: the length of every template text.
#include "exchange/template_exchange.h"
#include "kelvarion.h"

extern "C" KELVARION_API int32_t GetTemplateBase64Size(void) {
    return static_cast<int32_t>(kelvarion::exchange::kTemplateTextLength);
}
