// MakeSealVector, MakeSignatureVector and FreeVectorData: a seal or a
// signature as an SVG or PDF document in a buffer the library allocates.
// Exports of the Linux library; Kelvarion.dll keeps the fifteen of its
// module-definition file (the document layer is built there too, for the
// interface that will offer it).
#if !defined(_WIN32)
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/guarded_call.h"
#include "document/vector_seal.h"
#include "library/library.h"
#include "parameters/seal_parameters.h"

using namespace kelvarion;

namespace {

// The document in a buffer of malloc's (a zero byte after it, so that SVG
// is also a C string); false when memory is short or it does not fit a
// 32-bit size.
bool handOut(int32_t format, const document::VectorSeal& seal, uint8_t** data, uint32_t* size) {
    const std::string bytes = format == KELVARION_VECTOR_SVG ? document::writeSvg(seal) : document::writePdf(seal);
    if (bytes.size() >= UINT32_MAX) return false;
    auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    if (buffer == nullptr) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    *data = buffer;
    *size = static_cast<uint32_t>(bytes.size());
    return true;
}

bool knownFormat(int32_t format) { return format == KELVARION_VECTOR_SVG || format == KELVARION_VECTOR_PDF; }

}  // namespace

extern "C" KELVARION_API int32_t KELVARION_CALL MakeSealVector(
    int32_t format, int32_t shape, const char* face, const char* text1, const char* text2, const char* text3,
    double width, double height, double borderWidth, double text1CharWidth, double text1CharHeight,
    double text1Offset, double text1ArcAngle, double innerBorderGap, double emblemSize, double barWidth,
    double barPenWidth, double barHeight, double barOffset, double text2CharWidth, double text2CharHeight,
    double text2Offset, double text3CharWidth, double text3CharHeight, double text3Offset, double text3ArcAngle,
    uint32_t emblemNumber, uint32_t colour, uint32_t dpi, uint8_t** data, uint32_t* size) noexcept {
    if (data == nullptr || size == nullptr || !knownFormat(format)) return 0;
    return library::lockedCall<int32_t>(0, [&] {
        const parameters::SealParameters block = parameters::buildSealParameters(
            {face, text1, text2, text3,
             {width, height, borderWidth, text1CharWidth, text1CharHeight, text1Offset, text1ArcAngle,
              innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight, barOffset, text2CharWidth,
              text2CharHeight, text2Offset, text3CharWidth, text3CharHeight, text3Offset, text3ArcAngle},
             emblemNumber, colour, dpi});
        const library::LibraryState& state = library::g_library;
        if (!state.context.ready()) return 0;
        document::VectorSeal seal;
        if (!document::recordSeal(state.context.emblemDc, state.emblems, shape, block, seal)) return 0;
        return handOut(format, seal, data, size) ? 1 : 0;
    });
}

extern "C" KELVARION_API int32_t KELVARION_CALL MakeSignatureVector(int32_t format, int32_t width, int32_t height,
                                                                   uint32_t colour, uint32_t dpi,
                                                                   const int32_t* segments, int32_t count,
                                                                   uint8_t** data, uint32_t* size) noexcept {
    if (data == nullptr || size == nullptr || !knownFormat(format) || count < 0 ||
        (segments == nullptr && count > 0)) {
        return 0;
    }
    return guardedCall<int32_t>(0, [&] {
        std::vector<document::SignatureSegment> strokes(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t* s = segments + 5 * static_cast<std::size_t>(i);
            strokes[static_cast<std::size_t>(i)] = {s[0], s[1], s[2], s[3], s[4]};
        }
        document::VectorSeal seal;
        if (!document::recordSignature(width, height, colour, dpi, strokes, seal)) return 0;
        return handOut(format, seal, data, size) ? 1 : 0;
    });
}

extern "C" KELVARION_API void KELVARION_CALL FreeVectorData(uint8_t* data) noexcept { std::free(data); }

#endif
