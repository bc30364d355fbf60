// Seal images for the conformance tests, rendered through the UTF-8
// interface from descriptions that say exactly what is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "conformance/seal_findings.h"
#include "kelvarion_seal.h"

namespace kelvarion::test {

// An ink image that owns its pixels.
struct SealImage {
    uint32_t width = 0, height = 0, dpi = 0;
    std::vector<uint8_t> pixels;

    conformance::InkView view() const { return {pixels.data(), width, height, width, dpi}; }
};

inline SealImage renderSeal(const kelvarion_seal& seal) {
    SealImage out;
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) return out;
    kelvarion_image* image = nullptr;
    if (kelvarion_render(context, &seal, KELVARION_FORMAT_INK, &image) == KELVARION_OK) {
        out.width = image->width;
        out.height = image->height;
        out.dpi = image->dpi;
        for (uint32_t y = 0; y < image->height; ++y) {
            const uint8_t* row = image->pixels + y * image->stride;
            out.pixels.insert(out.pixels.end(), row, row + image->width);
        }
        kelvarion_image_free(image);
    }
    kelvarion_context_free(context);
    return out;
}

// A 42 mm round seal: a 1.2 mm border, the name on the upper arc, a 14 mm
// star and a code on the lower arc, in the Song face.
inline kelvarion_seal roundSeal(const char* name, const char* code, uint32_t dpi = 300) {
    kelvarion_seal seal;
    kelvarion_seal_init(&seal);
    seal.face = "宋体";
    seal.text1 = name;
    seal.text3 = code;
    seal.width = seal.height = 42;
    seal.borderWidth = 1.2;
    seal.text1CharWidth = 5.6;
    seal.text1CharHeight = 6.5;
    seal.text1Offset = 0.8;
    seal.text1ArcAngle = 240;
    seal.emblemSize = 14;
    seal.emblem = KELVARION_EMBLEM_STAR;
    seal.text3CharWidth = 2.4;
    seal.text3CharHeight = 2.8;
    seal.text3Offset = 0.6;
    seal.text3ArcAngle = 70;
    seal.dpi = dpi;
    return seal;
}

// A 40 x 30 mm oval: a 1 mm border, the name on the upper arc, a number
// across the middle and a title under it.
inline kelvarion_seal ovalSeal(const char* name, const char* number, const char* title, uint32_t dpi = 300) {
    kelvarion_seal seal;
    kelvarion_seal_init(&seal);
    seal.face = "宋体";
    seal.text1 = name;
    seal.text2 = number;
    seal.text3 = title;
    seal.width = 40;
    seal.height = 30;
    seal.borderWidth = 1.0;
    seal.text1CharWidth = 3.8;
    seal.text1CharHeight = 4.4;
    seal.text1Offset = 0.6;
    seal.text1ArcAngle = 230;
    seal.text2CharWidth = 2.6;
    seal.text2CharHeight = 3.4;
    seal.text2Offset = -1.7;
    seal.text3CharWidth = 4.2;
    seal.text3CharHeight = 4.4;
    seal.text3Offset = 1.8;
    seal.dpi = dpi;
    return seal;
}

}  // namespace kelvarion::test
