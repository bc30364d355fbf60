#include "parameters/presets.h"

#include "base/utf8.h"

namespace kelvarion::parameters {

namespace {

constexpr uint32_t kRed = 0x0000FF;

constexpr PresetField kCompanyName{"name", kText1, "the company's name, along the upper arc", "北京星河科技有限公司",
                                   false};

constexpr PresetField registrationCode(const char* sample) {
    return {"code", kText3, "the registration code, along the lower arc", sample, true};
}

// The measurements, in the block's order: width, height, borderWidth;
// text1 char width, height, offset, arc angle; innerBorderGap, emblemSize;
// bar width, pen, height, offset; text2 char width, height, offset; text3
// char width, height, offset, arc angle.
constexpr Preset kPresets[] = {
    {"company", "company seal (公章): 42 mm round, star, name along the upper arc, code along the lower arc",
     SealShape::Round, "宋体", {"", "", ""},
     {42, 42, 1.2, 5.6, 6.5, 0.8, 240, 0, 14, 14, 0.5, 0, 8.5, 0, 0, 0, 2.4, 2.8, 0.6, 70}, true, kRed, 300,
     {kCompanyName, registrationCode("1101080123456")}, 2},
    {"contract", "contract seal (合同专用章): 40 mm round, star, name along the upper arc",
     SealShape::Round, "宋体", {"", "合同专用章", ""},
     {40, 40, 1.2, 5.2, 6.2, 0.8, 230, 0, 13, 0, 0, 0, 0, 4.2, 4.6, 0.6, 2.2, 2.6, 0.6, 64}, true, kRed, 300,
     {kCompanyName,
      PresetField{"title", kText2, "the seal's title, below the star (合同专用章 unless given)", "", false},
      registrationCode("1101080123457")},
     3},
    {"finance", "finance seal (财务专用章): 38 mm round, star, name along the upper arc",
     SealShape::Round, "宋体", {"", "财务专用章", ""},
     {38, 38, 1.1, 5.0, 5.9, 0.7, 230, 0, 12, 0, 0, 0, 0, 4.0, 4.4, 0.6, 2.1, 2.5, 0.6, 64}, true, kRed, 300,
     {kCompanyName,
      PresetField{"title", kText2, "the seal's title, below the star (财务专用章 unless given)", "", false},
      registrationCode("1101080123458")},
     3},
    {"foreign-invested",
     "foreign-invested company seal (外商投资企业): oval 45 x 30 mm, Chinese name above, English below",
     SealShape::Round, "宋体", {"", "", ""},
     {45, 30, 1.2, 3.8, 5.0, 0.7, 210, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3.0, 2.8, 0.7, 150}, false, kRed, 300,
     {PresetField{"name", kText1, "the Chinese name, along the upper arc", "星河国际贸易有限公司", false},
      PresetField{"english-name", kText3, "the English name, along the lower arc", "XINGHE TRADING CO. LTD.",
                  false}},
     2},
    // Its name's characters are 3.8 mm wide: at 4 mm the ten characters of
    // a usual name touch along the 195 degrees of the upper arc.
    {"invoice", "invoice seal (发票专用章): oval 40 x 30 mm, FangSong, tax number across the middle",
     SealShape::Round, "仿宋", {"", "", "发票专用章"},
     {40, 30, 1.0, 3.8, 4.4, 0.6, 195, 0, 0, 0, 0, 0, 0, 2.6, 3.4, -1.7, 4.2, 4.4, 1.8, 0}, false, kRed, 300,
     {kCompanyName,
      PresetField{"tax-number", kText2, "the taxpayer identification number, across the middle",
                  "91110108MA01A2B3C4", false},
      PresetField{"title", kText3, "the seal's title, below the tax number (发票专用章 unless given)", "", false}},
     3},
    {"one-line", "one-line rectangular seal (条章): 38 x 14 mm, \"paid in cash\"",
     SealShape::RectangleOneLine, "宋体", {"现金收讫", "", ""},
     {38, 14, 1.0, 7.0, 8.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, kRed, 300,
     {PresetField{"title", kText1, "the seal's words (现金收讫 unless given)", "", false}}, 1},
    {"personal-name", "personal name seal (私章): 18 mm square, four characters in two columns, KaiTi",
     SealShape::RectangleTwoColumns, "楷体", {"", "", ""},
     {18, 18, 1.0, 7.2, 7.6, 0, 0, 0, 0, 0, 0, 0, 0, 7.2, 7.6, 0, 0, 0, 0, 0}, false, kRed, 300,
     {PresetField{"name", kText1 | kText2,
                  "the name, split into two columns read right to left (add 印 or 之印 as wanted)", "李明远印",
                  false}},
     1},
};

static_assert(std::size(kPresets) == kPresetCount);

template <typename Name>
std::string joined(std::size_t count, Name name) {
    std::string names;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) names += ", ";
        names += name(i);
    }
    return names;
}

}  // namespace

const PresetField* Preset::field(std::string_view fieldName) const {
    for (const PresetField& f : fields()) {
        if (fieldName == f.name) return &f;
    }
    return nullptr;
}

std::span<const Preset> presets() { return kPresets; }

const Preset* findPreset(std::string_view name) {
    for (const Preset& preset : kPresets) {
        if (name == preset.name) return &preset;
    }
    return nullptr;
}

std::string presetNames() {
    return joined(std::size(kPresets), [](std::size_t i) { return kPresets[i].name; });
}

std::string fieldNames(const Preset& preset) {
    return joined(preset.fieldCount, [&](std::size_t i) { return preset.fieldSlots[i].name; });
}

std::pair<std::string, std::string> splitInHalves(std::string_view value) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < value.size(); ++count) {
        char32_t c;
        if (!utf8::decode(value, i, c)) ++i;
    }
    const std::size_t first = (count + 1) / 2;
    std::size_t at = 0;
    for (std::size_t k = 0; k < first && at < value.size(); ++k) {
        char32_t c;
        if (!utf8::decode(value, at, c)) ++at;
    }
    return {std::string(value.substr(0, at)), std::string(value.substr(at))};
}

}  // namespace kelvarion::parameters
