#include "api/presets.h"

#include <cstring>

namespace kelvarion::api {

namespace {

enum class Slot { None, Name, Code, Title };

struct Preset {
    const char* name;
    int32_t shape;
    const char* face;
    Slot text1, text2, text3;
    const char* title;  // the fixed text of the Title slot
    double measurements[20];
    uint32_t emblem;
};

// width, height, borderWidth, text1 char width, height, offset, arc angle,
// innerBorderGap, emblemSize, bar width, pen, height, offset, text2 char
// width, height, offset, text3 char width, height, offset, arc angle.
constexpr Preset kPresets[] = {
    {"company", KELVARION_SHAPE_ROUND, "宋体", Slot::Name, Slot::None, Slot::Code, "",
     {42, 42, 1.2, 5.6, 6.5, 0.8, 240, 0, 14, 14, 0.5, 0, 8.5, 0, 0, 0, 2.4, 2.8, 0.6, 70},
     KELVARION_EMBLEM_STAR},
    {"contract", KELVARION_SHAPE_ROUND, "宋体", Slot::Name, Slot::Title, Slot::Code, "合同专用章",
     {40, 40, 1.2, 5.2, 6.2, 0.8, 230, 0, 13, 0, 0, 0, 0, 4.2, 4.6, 0.6, 2.2, 2.6, 0.6, 64},
     KELVARION_EMBLEM_STAR},
    {"finance", KELVARION_SHAPE_ROUND, "宋体", Slot::Name, Slot::Title, Slot::Code, "财务专用章",
     {38, 38, 1.1, 5.0, 5.9, 0.7, 230, 0, 12, 0, 0, 0, 0, 4.0, 4.4, 0.6, 2.1, 2.5, 0.6, 64},
     KELVARION_EMBLEM_STAR},
    {"invoice", KELVARION_SHAPE_ROUND, "仿宋", Slot::Name, Slot::Code, Slot::Title, "发票专用章",
     {40, 30, 1.0, 4.0, 4.4, 0.6, 195, 0, 0, 0, 0, 0, 0, 2.6, 3.4, -1.7, 4.2, 4.4, 1.8, 0}, 0},
};

const char* textOf(Slot slot, const Preset& preset, const char* name, const char* code) {
    switch (slot) {
        case Slot::Name: return name;
        case Slot::Code: return code;
        case Slot::Title: return preset.title;
        case Slot::None: break;
    }
    return nullptr;
}

}  // namespace

bool applyPreset(kelvarion_seal& seal, std::string_view presetName, const char* name, const char* code) {
    for (const Preset& preset : kPresets) {
        if (presetName != preset.name) continue;
        kelvarion_seal_init(&seal);
        seal.shape = preset.shape;
        seal.face = preset.face;
        seal.text1 = textOf(preset.text1, preset, name, code);
        seal.text2 = textOf(preset.text2, preset, name, code);
        seal.text3 = textOf(preset.text3, preset, name, code);
        double* fields[20] = {&seal.width, &seal.height, &seal.borderWidth, &seal.text1CharWidth,
                              &seal.text1CharHeight, &seal.text1Offset, &seal.text1ArcAngle, &seal.innerBorderGap,
                              &seal.emblemSize, &seal.barWidth, &seal.barPenWidth, &seal.barHeight,
                              &seal.barOffset, &seal.text2CharWidth, &seal.text2CharHeight, &seal.text2Offset,
                              &seal.text3CharWidth, &seal.text3CharHeight, &seal.text3Offset,
                              &seal.text3ArcAngle};
        for (int i = 0; i < 20; ++i) *fields[i] = preset.measurements[i];
        seal.emblem = preset.emblem;
        return true;
    }
    return false;
}

const char* presetNames() { return "company, contract, finance, invoice"; }

}  // namespace kelvarion::api
