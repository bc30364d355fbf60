// A kelvarion_seal checked and turned into what the renderer and the store
// take: the shape, the parameter block exactly as MakeSeal builds it from
// the same values (UTF-16 texts, COLORREF colour), and the emblem asked for;
// and a stored block turned back into a description.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kelvarion_seal.h"
#include "parameters/seal_extension.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::api {

struct SealRequest {
    int32_t shape = 0;
    parameters::SealParameters block{};
    uint32_t emblem = 0;  // 0, a number of the context, or KELVARION_EMBLEM_STAR
    // What the description says beyond the block: faces and weights per
    // text, the sequence number, the inner border's width.
    parameters::SealExtension extension;
};

// Descriptions larger than this are no kelvarion_seal of any version.
inline constexpr uint32_t kMaxDescriptionSize = 4096;

// Whether `size` is that of a kelvarion_seal of some version: the first
// one's (KELVARION_SEAL_SIZE_1), this one's, or a later one's.
bool isDescriptionSize(std::size_t size);

// Checks every field and builds the request; throws a Failure naming the
// first bad field (a wrong size, a shape outside 1..7, invalid UTF-8, a
// weight outside 0..1000, a
// text too long for its field, a measurement that is not finite, negative
// where it is a size, beyond a full turn where it is an angle, or too large
// for the canvas at the dpi; dpi 0; a colour past 0xFFFFFF).
SealRequest describeSeal(const kelvarion_seal* seal);

// 0xRRGGBB <-> 0x00BBGGRR.
constexpr uint32_t colourRef(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
constexpr uint32_t rgbOf(uint32_t colour) { return colourRef(colour & 0xFFFFFF); }

// A description of a stored seal whose texts live in `texts` (UTF-8).
struct SealTexts {
    std::string face, text1, text2, text3;
};
kelvarion_seal sealFromBlock(int32_t shape, const parameters::SealParameters& block, SealTexts& texts);

}  // namespace kelvarion::api
