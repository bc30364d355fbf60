// LoadFromTemplate: hands a stored seal back by name, field by field.
#include "base/guarded_call.h"
#include "library/library.h"
#include "store/templates.h"

using namespace kelvarion;

extern "C" KELVARION_API int32_t KELVARION_CALL LoadFromTemplate(
    int32_t* shape, const char* name, char* face, char* text1, char* text2, char* text3,
    double* width, double* height, double* borderWidth, double* text1CharWidth,
    double* text1CharHeight, double* text1Offset, double* text1ArcAngle, double* innerBorderGap,
    double* emblemSize, double* barWidth, double* barPenWidth, double* barHeight,
    double* barOffset, double* text2CharWidth, double* text2CharHeight, double* text2Offset,
    double* text3CharWidth, double* text3CharHeight, double* text3Offset, double* text3ArcAngle,
    uint32_t* emblemNumber, uint32_t* colour, uint32_t* dpi) noexcept {
    // The 0 is what the host gets if an exception is stopped at the export; otherwise the store's
    // own result passes through.
    return library::lockedCall(0, [&] {
        // The twenty double pointers are matched by position alone, in the order MakeSeal takes
        // its values. All have one type, so the compiler would not notice two being swapped. No
        // lengths come with face and the three texts, so the host must provide buffers with enough
        // room.
        const parameters::SealOutputs outputs{
            face, text1, text2, text3,
            {width, height, borderWidth, text1CharWidth, text1CharHeight, text1Offset,
             text1ArcAngle, innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight,
             barOffset, text2CharWidth, text2CharHeight, text2Offset, text3CharWidth,
             text3CharHeight, text3Offset, text3ArcAngle},
            emblemNumber, colour, dpi};
        // The shape travels beside the block, not in it, just as MakeSeal passes it separately to
        // renderSeal.
        return store::loadFromTemplate(library::g_library.storePath, name, shape, outputs);
    });
}
