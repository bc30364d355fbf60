// MakeSeal: the export through which a host draws a seal.
#include "base/guarded_call.h"
#include "library/library.h"
#include "parameters/seal_parameters.h"
#include "seal/render_seal.h"

using namespace kelvarion;

extern "C" KELVARION_API HDC KELVARION_CALL MakeSeal(
    int32_t shape, const char* face, const char* text1, const char* text2, const char* text3,
    double width, double height, double borderWidth, double text1CharWidth,
    double text1CharHeight, double text1Offset, double text1ArcAngle, double innerBorderGap,
    double emblemSize, double barWidth, double barPenWidth, double barHeight, double barOffset,
    double text2CharWidth, double text2CharHeight, double text2Offset, double text3CharWidth,
    double text3CharHeight, double text3Offset, double text3ArcAngle, uint32_t emblemNumber,
    uint32_t colour, uint32_t dpi, uint8_t** pixels, int32_t* imageWidth,
    int32_t* imageHeight) noexcept {
    // Checked before the lock is taken, so a call without somewhere to put its results returns at
    // once and leaves the current canvas and image as they were.
    if (pixels == nullptr || imageWidth == nullptr || imageHeight == nullptr) return nullptr;
    return library::lockedCall<HDC>(nullptr, [&] {
        // The braces fill the block by position: four strings, twenty doubles, then emblem number,
        // colour and dpi. A new parameter must take the same place here and in LoadFromTemplate,
        // or a stored seal would come back with its values shifted.
        const parameters::SealParameters block = parameters::buildSealParameters(
            {face, text1, text2, text3,
             {width, height, borderWidth, text1CharWidth, text1CharHeight, text1Offset,
              text1ArcAngle, innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight,
              barOffset, text2CharWidth, text2CharHeight, text2Offset, text3CharWidth,
              text3CharHeight, text3Offset, text3ArcAngle},
             emblemNumber, colour, dpi});
        // The drawing context is the one handwriting uses too, so the DC handed back stays the
        // library's and later calls draw through it again.
        library::LibraryState& state = library::g_library;
        return seal::renderSeal(state.context, state.emblems, shape, block, pixels, imageWidth,
                                imageHeight);
    });
}
