// SaveToTemplate: stores a seal's shape, parameters and preview under a name.
#include "base/guarded_call.h"
#include "library/library.h"
#include "store/templates.h"

using namespace kelvarion;

// Packs a host's flat argument list into one SealArguments and hands it, with the shape, name and
// preview pixels, to the store. The work runs inside library::lockedCall, and the store path is
// read there too. The texts are passed as pointers, so the host's strings must stay valid until
// the call returns.
extern "C" KELVARION_API int32_t KELVARION_CALL SaveToTemplate(
    int32_t shape, const char* name, const char* face, const char* text1, const char* text2,
    const char* text3, double width, double height, double borderWidth, double text1CharWidth,
    double text1CharHeight, double text1Offset, double text1ArcAngle, double innerBorderGap,
    double emblemSize, double barWidth, double barPenWidth, double barHeight, double barOffset,
    double text2CharWidth, double text2CharHeight, double text2Offset, double text3CharWidth,
    double text3CharHeight, double text3Offset, double text3ArcAngle, uint32_t emblemNumber,
    uint32_t colour, uint32_t dpi, const uint8_t* pixels, uint32_t imageWidth,
    uint32_t imageHeight) noexcept {
    return library::lockedCall(0, [&] {
        // The twenty doubles are matched by position alone, so the compiler would accept two
        // swapped ones. innerBorderGap, for one, must stay eighth.
        const parameters::SealArguments arguments{
            face, text1, text2, text3,
            {width, height, borderWidth, text1CharWidth, text1CharHeight, text1Offset,
             text1ArcAngle, innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight,
             barOffset, text2CharWidth, text2CharHeight, text2Offset, text3CharWidth,
             text3CharHeight, text3Offset, text3ArcAngle},
            emblemNumber, colour, dpi};
        return store::saveToTemplate(library::g_library.storePath, shape, name, arguments,
                                     pixels, imageWidth, imageHeight);
    });
}
