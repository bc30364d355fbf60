#include "standin/text/face_aliases.h"

#include "base/utf8.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kelvarion::standin {
namespace {

// Song (Ming) faces, the default of Chinese Windows and of every seal.
const std::vector<std::string>& songFamilies() {
    static const std::vector<std::string> families{"AR PL UMing CN", "Noto Serif CJK SC"};
    return families;
}

std::vector<std::string> withSong(std::vector<std::string> families) {
    families.insert(families.end(), songFamilies().begin(), songFamilies().end());
    return families;
}

enum class Style { Song, Hei, Kai, FangSong, Arial };

struct Alias {
    std::u16string_view name;
    Style style;
};

// Face names compare without regard to ASCII case, as GDI's do.
constexpr std::array kAliases{
    Alias{u"宋体", Style::Song},          Alias{u"SimSun", Style::Song},
    Alias{u"新宋体", Style::Song},        Alias{u"NSimSun", Style::Song},
    Alias{u"黑体", Style::Hei},           Alias{u"SimHei", Style::Hei},
    Alias{u"微软雅黑", Style::Hei},       Alias{u"Microsoft YaHei", Style::Hei},
    Alias{u"楷体", Style::Kai},           Alias{u"KaiTi", Style::Kai},
    Alias{u"楷体_GB2312", Style::Kai},    Alias{u"KaiTi_GB2312", Style::Kai},
    Alias{u"仿宋", Style::FangSong},      Alias{u"FangSong", Style::FangSong},
    Alias{u"仿宋_GB2312", Style::FangSong}, Alias{u"FangSong_GB2312", Style::FangSong},
    Alias{u"Arial", Style::Arial},
};

constexpr char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

FaceRequest requestFor(Style style) {
    switch (style) {
        case Style::Song: return {songFamilies(), "serif", songFamilies().size()};
        case Style::Hei: return {{"Noto Sans CJK SC"}, "sans-serif", 1};
        case Style::Kai: return {withSong({"AR PL UKai CN"}), "serif", 1};
        // The rules that name Arial for a seal's digits (the invoice seal's
        // tax number) are met by its metric twins: the same advance and
        // height for every character.
        case Style::Arial: return {{"Arial", "Liberation Sans", "Arimo"}, "sans-serif", 3};
        case Style::FangSong:
            return {withSong({"FangSong", "仿宋", "FangSong_GB2312", "仿宋_GB2312", "STFangsong",
                              "华文仿宋"}),
                    "serif", 6};
    }
    return {songFamilies(), "serif", songFamilies().size()};
}

// Whether `name` holds `part`, ASCII letters compared without case.
bool contains(std::u16string_view name, std::u16string_view part) {
    if (part.size() > name.size()) return false;
    for (std::size_t i = 0; i + part.size() <= name.size(); ++i) {
        if (sameName(name.substr(i, part.size()), part)) return true;
    }
    return false;
}

// The style a face name that is no alias says it has: foundries name their
// Song faces 方正小标宋简体, 华文中宋, STSong, FZShuSong ..., their Hei, Kai
// and FangSong faces alike. A FangSong name says 宋 too, so it is asked first.
bool styleOfName(std::u16string_view face, Style& style) {
    const struct {
        std::u16string_view part;
        Style style;
    } marks[] = {
        {u"仿宋", Style::FangSong}, {u"fangsong", Style::FangSong}, {u"宋", Style::Song},
        {u"song", Style::Song},     {u"sung", Style::Song},         {u"明", Style::Song},
        {u"ming", Style::Song},     {u"楷", Style::Kai},            {u"kai", Style::Kai},
        {u"黑", Style::Hei},        {u"hei", Style::Hei},
    };
    for (const auto& mark : marks) {
        if (contains(face, mark.part)) {
            style = mark.style;
            return true;
        }
    }
    return false;
}

// The request for a face name alone, and the style the name says it has.
FaceRequest requestOf(std::u16string_view face, std::optional<Style>& style) {
    if (face.empty()) {
        style = Style::Song;
        return requestFor(Style::Song);
    }
    for (const Alias& alias : kAliases) {
        if (sameName(face, alias.name)) {
            style = alias.style;
            return requestFor(alias.style);
        }
    }
    // A face that is not installed falls to the installed face of its style,
    // not to whatever fontconfig would pick (a sans face, for most names).
    Style named;
    if (styleOfName(face, named)) {
        style = named;
        FaceRequest request = requestFor(named);
        request.families.insert(request.families.begin(), toUtf8(face));
        request.ownFamilies = 1;
        return request;
    }
    return {{toUtf8(face)}, {}, 1};
}

}  // namespace

FaceRequest faceRequest(std::u16string_view face, std::span<const std::string> ownFonts) {
    std::optional<Style> style;
    FaceRequest request = requestOf(face, style);
    if (!style) return request;
    for (const std::string& family : ownFonts) {
        Style named;
        if (!styleOfName(utf8::toUtf16Lenient(family), named) || named != *style) continue;
        const auto own = request.families.begin() + static_cast<std::ptrdiff_t>(request.ownFamilies);
        if (std::find(request.families.begin(), own, family) != own) continue;
        request.families.insert(own, family);
        ++request.ownFamilies;
    }
    return request;
}

bool isAliasedFace(std::u16string_view face) {
    for (const Alias& alias : kAliases) {
        if (sameName(face, alias.name)) return true;
    }
    return false;
}

std::vector<std::u16string> knownFaceNames() {
    std::vector<std::u16string> names;
    for (const Alias& alias : kAliases) names.emplace_back(alias.name);
    return names;
}

std::string toUtf8(std::u16string_view text) { return utf8::fromUtf16(text); }

}  // namespace kelvarion::standin
