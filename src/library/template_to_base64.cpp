// TemplateToBase64: a seal's shape and parameters as template text.
#include "base/guarded_call.h"
#include "exchange/template_exchange.h"
#include "kelvarion.h"

using namespace kelvarion;

// Gathers the same flat seal arguments into a SealArguments and lets the exchange code write the
// template text into the host's `text`. It returns nothing and uses guardedCall, since it reads no
// library state here.
extern "C" KELVARION_API void KELVARION_CALL TemplateToBase64(
    int32_t shape, char* text, const char* face, const char* text1, const char* text2,
    const char* text3, double width, double height, double borderWidth, double text1CharWidth,
    double text1CharHeight, double text1Offset, double text1ArcAngle, double innerBorderGap,
    double emblemSize, double barWidth, double barPenWidth, double barHeight, double barOffset,
    double text2CharWidth, double text2CharHeight, double text2Offset, double text3CharWidth,
    double text3CharHeight, double text3Offset, double text3ArcAngle, uint32_t emblemNumber,
    uint32_t colour, uint32_t dpi) noexcept {
    guardedCall([&] {
        // Order is the only link between these doubles and the block: emblemSize is at index 8,
        // which buildSealParameters puts at byte 1600 + 8 * 8 = 1664.
        const parameters::SealArguments arguments{
            face, text1, text2, text3,
            {width, height, borderWidth, text1CharWidth, text1CharHeight, text1Offset,
             text1ArcAngle, innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight,
             barOffset, text2CharWidth, text2CharHeight, text2Offset, text3CharWidth,
             text3CharHeight, text3Offset, text3ArcAngle},
            emblemNumber, colour, dpi};
        exchange::templateToBase64(shape, text, arguments);
    });
}
