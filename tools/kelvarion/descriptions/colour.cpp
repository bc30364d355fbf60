/*
 * Converts seal colours between text and the library's packed colour number. parseColour reads six
 * hex digits or looks a lowercased name up in one fixed table, and both routes swap the bytes
 * through toColourRef before returning; formatColour undoes that swap while printing.
 */
#include "descriptions/colour.h"

#include <cctype>
#include <cstdio>

namespace kelvarion::cli {

namespace {

struct NamedColour {
    const char* name;
    uint32_t rgb;  // 0xRRGGBB, as written
};

constexpr NamedColour kNamedColours[] = {
    {"red", 0xFF0000},    {"darkred", 0x8B0000}, {"crimson", 0xDC143C}, {"blue", 0x0000FF},
    {"navy", 0x000080},   {"green", 0x008000},   {"darkgreen", 0x006400}, {"purple", 0x800080},
    {"orange", 0xFFA500}, {"brown", 0xA52A2A},   {"black", 0x000000},  {"grey", 0x808080},
    {"gray", 0x808080},
};

// Exchanges the outer bytes and leaves green in place, so crimson, 0xDC143C, becomes 0x3C14DC.
uint32_t toColourRef(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

}  // namespace

std::optional<uint32_t> parseColour(const std::string& text) {
    // Text of another length, such as "#FFF", goes on to the name lookup and ends as no colour.
    if (text.size() == 7 && text[0] == '#') {
        uint32_t rgb = 0;
        for (std::size_t i = 1; i < 7; ++i) {
            const int c = std::tolower(static_cast<unsigned char>(text[i]));
            if (!std::isxdigit(c)) return std::nullopt;
            rgb = rgb * 16 + static_cast<uint32_t>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
        }
        return toColourRef(rgb);
    }
    std::string lower;
    for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const NamedColour& named : kNamedColours) {
        if (lower == named.name) return toColourRef(named.rgb);
    }
    return std::nullopt;
}

std::string formatColour(uint32_t colour) {
    // Room for '#', six digits and the closing null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(colour & 0xFF),
                  static_cast<unsigned>((colour >> 8) & 0xFF), static_cast<unsigned>((colour >> 16) & 0xFF));
    return text;
}

std::string colourNames() {
    std::string names;
    for (const NamedColour& named : kNamedColours) {
        if (!names.empty()) names += ", ";
        names += named.name;
    }
    return names;
}

}  // namespace kelvarion::cli
