// A TrueType font made in memory for tests that need a face of a given
// family name: every character given is a square with a square hole (a 口),
// 1000 units wide on an em of 1000, ascent 880 and descent 120, an average
// character width of 500 as Chinese fonts have (GDI sizes widths by it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarion::test {

namespace test_font_detail {

class Bytes {
public:
    void u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v);
    }
    void pad() {
        while (data.size() % 4 != 0) u8(0);
    }
    std::vector<uint8_t> data;
};

inline uint32_t checksum(const std::vector<uint8_t>& table) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j) word = word << 8 | (i + j < table.size() ? table[i + j] : 0);
        sum += word;
    }
    return sum;
}

inline void utf16be(Bytes& out, std::u16string_view text) {
    for (const char16_t c : text) out.u16(c);
}

}  // namespace test_font_detail

// The font file's bytes: `family` in the name table (ASCII), `characters`
// (BMP code points) mapped to glyphs 1, 2, ...
inline std::vector<uint8_t> makeTestFont(const std::string& family, std::u16string characters) {
    using test_font_detail::Bytes;
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    const uint32_t glyphs = static_cast<uint32_t>(characters.size()) + 1;

    Bytes head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0);  // checkSumAdjustment, set below
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);
    head.u16(1000);
    for (int i = 0; i < 4; ++i) head.u32(0);  // created, modified
    head.u16(100);
    head.u16(static_cast<uint16_t>(-60));
    head.u16(900);
    head.u16(820);
    head.u16(0);   // macStyle
    head.u16(8);   // lowestRecPPEM
    head.u16(2);   // fontDirectionHint
    head.u16(1);   // long offsets
    head.u16(0);

    Bytes hhea;
    hhea.u32(0x00010000);
    hhea.u16(880);
    hhea.u16(static_cast<uint16_t>(-120));
    hhea.u16(0);
    hhea.u16(1000);
    hhea.u16(100);
    hhea.u16(100);
    hhea.u16(900);
    hhea.u16(1);
    hhea.u16(0);
    hhea.u16(0);
    for (int i = 0; i < 5; ++i) hhea.u16(0);  // reserved, metricDataFormat
    hhea.u16(glyphs);

    Bytes maxp;
    maxp.u32(0x00010000);
    maxp.u16(glyphs);
    maxp.u16(8);  // points
    maxp.u16(2);  // contours
    maxp.u16(0);
    maxp.u16(0);
    maxp.u16(2);  // zones
    for (int i = 0; i < 8; ++i) maxp.u16(0);

    Bytes os2;
    os2.u16(4);
    os2.u16(500);  // xAvgCharWidth, as a Chinese font gives (its Latin width)
    os2.u16(400);   // usWeightClass
    os2.u16(5);
    os2.u16(0);
    for (int i = 0; i < 11; ++i) os2.u16(0);  // sub/superscript, strikeout, family class
    for (int i = 0; i < 10; ++i) os2.u8(0);   // panose
    os2.u32(0);
    os2.u32(1u << 27);  // CJK unified ideographs
    os2.u32(0);
    os2.u32(0);
    for (const char c : std::string_view("KTST")) os2.u8(static_cast<uint8_t>(c));
    os2.u16(0x40);  // regular
    os2.u16(characters.empty() ? 0 : characters.front());
    os2.u16(characters.empty() ? 0 : characters.back());
    os2.u16(880);
    os2.u16(static_cast<uint16_t>(-120));
    os2.u16(0);
    os2.u16(880);  // usWinAscent
    os2.u16(120);  // usWinDescent
    os2.u32(1u << 18);  // GB2312
    os2.u32(0);
    os2.u16(500);
    os2.u16(700);
    os2.u16(0);
    os2.u16(32);
    os2.u16(1);

    // Format 4: a segment per character, and the closing one.
    Bytes cmap;
    const uint32_t segments = glyphs;
    uint32_t searchRange = 2, selector = 0;
    while (searchRange * 2 <= segments * 2) {
        searchRange *= 2;
        ++selector;
    }
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    cmap.u16(4);
    cmap.u16(16 + 8 * segments);
    cmap.u16(0);
    cmap.u16(segments * 2);
    cmap.u16(searchRange);
    cmap.u16(selector);
    cmap.u16(segments * 2 - searchRange);
    for (const char16_t c : characters) cmap.u16(c);
    cmap.u16(0xFFFF);
    cmap.u16(0);
    for (const char16_t c : characters) cmap.u16(c);
    cmap.u16(0xFFFF);
    for (std::size_t i = 0; i < characters.size(); ++i) cmap.u16((i + 1 - characters[i]) & 0xFFFF);
    cmap.u16(1);
    for (uint32_t i = 0; i < segments; ++i) cmap.u16(0);

    // Glyph 0 is empty; every other one the same 口, its outer contour
    // clockwise and its hole counter-clockwise.
    Bytes glyf, loca;
    loca.u32(0);
    loca.u32(0);
    const int16_t points[8][2] = {{100, -60}, {100, 820}, {900, 820}, {900, -60},
                                  {300, 140}, {700, 140}, {700, 620}, {300, 620}};
    for (std::size_t g = 1; g < glyphs; ++g) {
        glyf.u16(2);
        glyf.u16(100);
        glyf.u16(static_cast<uint16_t>(-60));
        glyf.u16(900);
        glyf.u16(820);
        glyf.u16(3);
        glyf.u16(7);
        glyf.u16(0);
        for (int i = 0; i < 8; ++i) glyf.u8(0x01);
        for (int axis = 0; axis < 2; ++axis) {
            int16_t previous = 0;
            for (const auto& point : points) {
                glyf.u16(static_cast<uint16_t>(point[axis] - previous));
                previous = point[axis];
            }
        }
        glyf.pad();
        loca.u32(static_cast<uint32_t>(glyf.data.size()));
    }

    Bytes hmtx;
    for (uint32_t g = 0; g < glyphs; ++g) {
        hmtx.u16(1000);
        hmtx.u16(g == 0 ? 0 : 100);
    }

    Bytes name;
    std::u16string familyName(family.begin(), family.end());
    std::u16string postscript;
    for (const char c : family) {
        if (c != ' ') postscript.push_back(static_cast<char16_t>(c));
    }
    const std::u16string strings[] = {familyName, u"Regular", familyName, familyName, postscript};
    const uint16_t ids[] = {1, 2, 3, 4, 6};
    name.u16(0);
    name.u16(5);
    name.u16(6 + 12 * 5);
    uint32_t offset = 0;
    for (int i = 0; i < 5; ++i) {
        name.u16(3);
        name.u16(1);
        name.u16(0x409);
        name.u16(ids[i]);
        name.u16(static_cast<uint32_t>(strings[i].size() * 2));
        name.u16(offset);
        offset += static_cast<uint32_t>(strings[i].size() * 2);
    }
    for (const std::u16string& s : strings) test_font_detail::utf16be(name, s);

    Bytes post;
    post.u32(0x00030000);
    post.u32(0);
    post.u16(static_cast<uint16_t>(-100));
    post.u16(50);
    for (int i = 0; i < 5; ++i) post.u32(0);

    struct Table {
        const char* tag;
        std::vector<uint8_t>* data;
    };
    const Table tables[] = {{"OS/2", &os2.data}, {"cmap", &cmap.data}, {"glyf", &glyf.data},
                            {"head", &head.data}, {"hhea", &hhea.data}, {"hmtx", &hmtx.data},
                            {"loca", &loca.data}, {"maxp", &maxp.data}, {"name", &name.data},
                            {"post", &post.data}};
    constexpr uint32_t count = 10;
    Bytes font;
    font.u32(0x00010000);
    font.u16(count);
    font.u16(128);  // 16 * 8
    font.u16(3);
    font.u16(count * 16 - 128);
    uint32_t at = 12 + 16 * count;
    for (const Table& t : tables) {
        for (int i = 0; i < 4; ++i) font.u8(static_cast<uint8_t>(t.tag[i]));
        font.u32(test_font_detail::checksum(*t.data));
        font.u32(at);
        font.u32(static_cast<uint32_t>(t.data->size()));
        at += static_cast<uint32_t>((t.data->size() + 3) & ~std::size_t{3});
    }
    std::size_t headAt = 0;
    for (const Table& t : tables) {
        if (t.data == &head.data) headAt = font.data.size();
        font.data.insert(font.data.end(), t.data->begin(), t.data->end());
        font.pad();
    }
    const uint32_t adjustment = 0xB1B0AFBAu - test_font_detail::checksum(font.data);
    for (int i = 0; i < 4; ++i) font.data[headAt + 8 + i] = static_cast<uint8_t>(adjustment >> (24 - 8 * i));
    return font.data;
}

inline void writeTestFont(const std::string& path, const std::string& family, const std::u16string& characters) {
    const std::vector<uint8_t> bytes = makeTestFont(family, characters);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Fonts added stay for the life of the process: `body`, which adds them,
// runs in a process of its own (a death test's), its failures reported
// from there, so that the other tests of the program see the fonts of the
// system alone.
inline void withFontsOfItsOwn(const std::function<void()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace kelvarion::test
