// GetTemplateBase64Size: the length of every template text.
#include "exchange/template_exchange.h"
#include "kelvarion.h"

extern "C" KELVARION_API int32_t KELVARION_CALL GetTemplateBase64Size() noexcept {
    return static_cast<int32_t>(kelvarion::exchange::kTemplateTextLength);
}
