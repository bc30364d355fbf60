// LoadFromBase64: a template text handed back field by field.
#include <cstring>

#include "exchange/template_exchange.h"
#include "kelvarion.h"

namespace kelvarion::exchange {

bool loadFromBase64(int32_t* shape, const char* text, const seal::SealOutputs& outputs) {
    if (text == nullptr || shape == nullptr || !outputs.complete()) return false;
    if (strnlen(text, kTemplateTextLength + 1) != kTemplateTextLength) return false;
    // A text of 2376 characters decodes to at most 1782 bytes. It is a
    // template when its first "=" stands at index 2373 or 2374.
    uint8_t decoded[decodeCapacity(kTemplateTextLength)] = {};
    static_assert(sizeof decoded >= 1782 && sizeof decoded >= sizeof(TemplateBytes));
    if (decodeBase64(text, decoded) != sizeof(TemplateBytes)) return false;
    TemplateBytes bytes;
    std::memcpy(&bytes, decoded, sizeof bytes);

    seal::writeSealOutputs(bytes.parameters, outputs);
    *shape = bytes.shape;
    return true;
}

}  // namespace kelvarion::exchange

extern "C" KELVARION_API int32_t LoadFromBase64(
    int32_t* shape, const char* text, char* face, char* text1, char* text2, char* text3,
    double* width, double* height, double* borderWidth, double* text1CharWidth,
    double* text1CharHeight, double* text1Offset, double* text1ArcAngle, double* innerBorderGap,
    double* emblemSize, double* barWidth, double* barPenWidth, double* barHeight,
    double* barOffset, double* text2CharWidth, double* text2CharHeight, double* text2Offset,
    double* text3CharWidth, double* text3CharHeight, double* text3Offset, double* text3ArcAngle,
    uint32_t* emblemNumber, uint32_t* colour, uint32_t* dpi) {
    try {
        const kelvarion::seal::SealOutputs outputs{
            face, text1, text2, text3,
            {width, height, borderWidth, text1CharWidth, text1CharHeight, text1Offset,
             text1ArcAngle, innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight,
             barOffset, text2CharWidth, text2CharHeight, text2Offset, text3CharWidth,
             text3CharHeight, text3Offset, text3ArcAngle},
            emblemNumber, colour, dpi};
        return kelvarion::exchange::loadFromBase64(shape, text, outputs) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
