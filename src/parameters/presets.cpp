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

constexpr PresetField title(const char* help) { return {"title", kText2, help, "", false}; }

constexpr PresetField kOrganName{"name", kText1, "the organ's name, along the upper arc", "某某市人民政府", false};

// The invoice seal's tax number and sequence number are in Arial, its
// Chinese in FangSong.
constexpr PresetExtension kInvoiceExtension{{nullptr, "Arial", nullptr, "Arial"}, 3.0, 3.63, 9.42, 0};

// An official seal of the 1999 rule: round, the organ's name along the
// upper arc around the emblem, at the diameter its clause gives and the
// usual border, emblem and characters for that size.
constexpr Preset officialSeal(const char* name, const char* description, double diameter, double border,
                              double emblem, const char* rule, const char* clause) {
    const double scale = diameter / 42;
    return {name, description, SealShape::Round, "宋体", {"", "", ""},
            {diameter, diameter, border, 5.6 * scale, 6.5 * scale, 0.8 * scale, 240, 0, emblem, 0, 0, 0, 0, 0, 0, 0,
             0, 0, 0, 0},
            true, kRed, 300, {kOrganName}, 1, {}, rule, clause};
}

// The measurements, in the block's order: width, height, borderWidth;
// text1 char width, height, offset, arc angle; innerBorderGap, emblemSize;
// bar width, pen, height, offset; text2 char width, height, offset; text3
// char width, height, offset, arc angle.
constexpr Preset kPresets[] = {
    // A company's seals at the usual figures, 42 mm with a 1.2 mm border
    // and a 14 mm star; its special seals say what they are for under the
    // star, which tells them apart from the company seal as the 1999 rule
    // asks (第二十二条).
    {"company", "company seal (公章): 42 mm round, star, name along the upper arc, code along the lower arc",
     SealShape::Round, "宋体", {"", "", ""},
     {42, 42, 1.2, 5.6, 6.5, 0.8, 240, 0, 14, 14, 0.5, 0, 8.5, 0, 0, 0, 2.4, 2.8, 0.6, 70}, true, kRed, 300,
     {kCompanyName, registrationCode("1101080123456")}, 2, {}, "company-1999-25",
     "国发〔1999〕25号: 企业事业单位、社会团体的印章直径不得大于4.5厘米，中央刊五角星，五角星外刊单位名称，自左而右环行"},
    {"contract", "contract seal (合同专用章): 42 mm round, star, name along the upper arc, title under the star",
     SealShape::Round, "宋体", {"", "合同专用章", ""},
     {42, 42, 1.2, 5.6, 6.5, 0.8, 240, 0, 14, 0, 0, 0, 0, 4.2, 4.6, 0.6, 2.4, 2.8, 0.6, 70}, true, kRed, 300,
     {kCompanyName, title("the seal's title, below the star (合同专用章 unless given)"),
      registrationCode("1101080123457")},
     3, {}, "contract-1999-25",
     "国发〔1999〕25号 第二十二条: 经济合同章等专用印章在名称、式样上应与单位正式印章有所区别"},
    {"finance", "finance seal (财务专用章): 42 mm round, star, name along the upper arc, title under the star",
     SealShape::Round, "宋体", {"", "财务专用章", ""},
     {42, 42, 1.2, 5.6, 6.5, 0.8, 240, 0, 14, 0, 0, 0, 0, 4.2, 4.6, 0.6, 2.4, 2.8, 0.6, 70}, true, kRed, 300,
     {kCompanyName, title("the seal's title, below the star (财务专用章 unless given)"),
      registrationCode("1101080123458")},
     3, {}, "finance-1999-25",
     "国发〔1999〕25号 第二十二条: 财务专用章等专用印章在名称、式样上应与单位正式印章有所区别"},
    {"foreign-invested",
     "foreign-invested company seal (外商投资企业): oval 45 x 30 mm, Chinese name above, English below",
     SealShape::Round, "宋体", {"", "", ""},
     {45, 30, 1.2, 3.8, 5.0, 0.7, 210, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3.0, 2.8, 0.7, 150}, false, kRed, 300,
     {PresetField{"name", kText1, "the Chinese name, along the upper arc", "星河国际贸易有限公司", false},
      PresetField{"english-name", kText3, "the English name, along the lower arc", "XINGHE TRADING CO. LTD.",
                  false}},
     2, {}, "", ""},
    // The figures of 国家税务总局公告2011年第7号 as the conformance report
    // measures them in the ink: the name 4.2 mm high, 0.5 mm inside the
    // border, over 234 degrees for ten characters; the 18 digits of the tax
    // number 3.7 mm high and 26 mm long, centred; the title 4.6 x 3 mm with
    // its top 4.2 mm below the centre; the sequence number 2.2 mm high with
    // its top 10 mm below it. (Cell sizes are larger than the ink they
    // hold: the figures below are the cells.)
    {"invoice", "invoice seal (发票专用章): oval 40 x 30 mm, FangSong, tax number in Arial across the middle",
     SealShape::Round, "仿宋", {"", "", "发票专用章"},
     {40, 30, 1.0, 3.8, 4.63, 0.9, 245, 0, 0, 0, 0, 0, 0, 2.93, 6.07, -3.03, 3.35, 5.0, 1.17, 0}, false, kRed, 300,
     {kCompanyName,
      PresetField{"tax-number", kText2, "the taxpayer identification number, across the middle",
                  "91110108MA01A2B3C4", false},
      title("the seal's title, below the tax number (发票专用章 unless given)"),
      PresetField{"sequence-number", kSequence,
                  "the sequence number at the bottom, (1), (2) ..., for a company with several invoice seals", "",
                  true}},
     4, kInvoiceExtension, "invoice-2011-7", "国家税务总局公告2011年第7号, 附件 发票专用章尺寸规定 一至六"},
    officialSeal("official-county",
                 "official seal (印章) of a vice-ministerial body or a county's government: 45 mm round, the national "
                 "emblem (the star until one is registered) and the name along the upper arc",
                 45, 1.2, 15, "county-1999-25",
                 "国发〔1999〕25号 四、五、七、九: 副部级单位、国家局、县级人民政府的印章直径4.5厘米"),
    officialSeal("official-department",
                 "official seal (印章) of a ministry's department: 42 mm round, the national emblem (the star until "
                 "one is registered) and the name along the upper arc",
                 42, 1.2, 14, "department-1999-25", "国发〔1999〕25号 八: 国务院部委的外事司(局)等的印章直径4.2厘米"),
    officialSeal("official-province",
                 "official seal (印章) of a province or a ministry: 50 mm round, the national emblem (the star until "
                 "one is registered) and the name along the upper arc",
                 50, 1.4, 17, "province-1999-25",
                 "国发〔1999〕25号 三: 省、自治区、直辖市人民政府和国务院各部委的印章直径5厘米"),
    officialSeal("official-state-council",
                 "official seal (印章) of the State Council: 60 mm round, the national emblem (the star until one is "
                 "registered) and the name along the upper arc",
                 60, 1.6, 20, "state-council-1999-25", "国发〔1999〕25号 二: 国务院的印章直径6厘米"),
    {"one-line", "one-line rectangular seal (条章): 38 x 14 mm, \"paid in cash\"",
     SealShape::RectangleOneLine, "宋体", {"现金收讫", "", ""},
     {38, 14, 1.0, 7.0, 8.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, kRed, 300,
     {PresetField{"title", kText1, "the seal's words (现金收讫 unless given)", "", false}}, 1, {}, "", ""},
    {"personal-name", "personal name seal (私章): 18 mm square, four characters in two columns, KaiTi",
     SealShape::RectangleTwoColumns, "楷体", {"", "", ""},
     {18, 18, 1.0, 7.2, 7.6, 0, 0, 0, 0, 0, 0, 0, 0, 7.2, 7.6, 0, 0, 0, 0, 0}, false, kRed, 300,
     {PresetField{"name", kText1 | kText2,
                  "the name, split into two columns read right to left (add 印 or 之印 as wanted)", "李明远印",
                  false}},
     1, {}, "", ""},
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
