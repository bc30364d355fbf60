/* The seals of the differential test: every shape, with and without texts,
 * the three faces the seal hosts use, weights 700 and 900 (text1 of a round
 * seal and text2 of a triangle are heavy, every other text bold), arc texts
 * up to the whole circle, character widths 0 and given, emblems, and several
 * resolutions. Both sides draw exactly this table through MakeSeal.
 *
 * Texts are UTF-8 here; each side turns them into the GBK that MakeSeal
 * takes. Wine maps the face names through the prefix's substitutes
 * (scripts/wine-prefix.sh), the Linux build through its aliases. A face
 * without the GB2312 character set (DejaVu Sans), a name no font has and the
 * empty name are drawn with the default Chinese face, the Song face on both
 * sides (the prefix names it as Wine's first family). A seal's group says
 * what it is: "figures" (no text) or "text".
 *
 * Both builds must draw every seal byte for byte alike (compare_seals.c),
 * but for exactly the pixels a seal's `known` counts, its comment saying
 * why. */
#ifndef KELVARION_DIFFERENTIAL_SEAL_TABLE_H
#define KELVARION_DIFFERENTIAL_SEAL_TABLE_H

#include <stdint.h>

struct SealCase {
    const char* name;
    const char* group; /* "figures" or "text" */
    int32_t shape;
    const char* face;
    const char* text1;
    const char* text2;
    const char* text3;
    /* width, height, borderWidth, text1CharWidth, text1CharHeight,
     * text1Offset, text1ArcAngle, innerBorderGap, emblemSize, barWidth,
     * barPenWidth, barHeight, barOffset, text2CharWidth, text2CharHeight,
     * text2Offset, text3CharWidth, text3CharHeight, text3Offset,
     * text3ArcAngle */
    double m[20];
    uint32_t emblem; /* 1: the star, 2: a 120 x 60 picture with grey, 0: none */
    uint32_t dpi;
    int known; /* image pixels that may differ (see the seal) */
};

#define SONG "宋体"
#define KAI "楷体"
#define HEI "黑体"
#define FANGSONG "仿宋"

#define NAME12 "星河云图科技发展有限公司"
#define NAME10 "北京星河科技有限公司"
#define NAME16 "上海市浦东新区星河云图科技有限公司"

static const struct SealCase kSealCases[] = {
    /* Seals without text: borders, rings, bars, boxes, frames, emblems. */
    {"round-40mm-300dpi", "figures", 1, SONG, 0, 0, 0,
     {40, 40, 1.2, 0, 0, 0, 0, 0, 0, 15, 0.45, 0, 8.6, 0, 0, 0, 0, 0, 0, 0}, 0, 300, 0},
    {"round-inner-border-254dpi", "figures", 1, SONG, 0, 0, 0,
     {40, 40, 1.2, 0, 0, 0, 0, 0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 254, 0},
    {"round-tiny-gap-254dpi", "figures", 1, SONG, 0, 0, 0,
     {40, 40, 1.2, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 254, 0},
    {"oval-45x30-254dpi", "figures", 1, SONG, 0, 0, 0,
     {45, 30, 1.2, 0, 0, 0, 0, 0, 0, 20, 0.5, 0, -3, 0, 0, 0, 0, 0, 0, 0}, 0, 254, 0},
    {"oval-40x30-inner-600dpi", "figures", 1, SONG, 0, 0, 0,
     {40, 30, 0.9, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 600, 0},
    {"round-38mm-150dpi", "figures", 1, SONG, 0, 0, 0,
     {38, 38, 1.0, 0, 0, 0, 0, 0.4, 0, 12, 0.4, 0, 5, 0, 0, 0, 0, 0, 0, 0}, 0, 150, 0},
    {"round-star-300dpi", "figures", 1, SONG, 0, 0, 0,
     {40, 40, 1.2, 0, 0, 0, 0, 0, 14, 15, 0.45, 0, 8.6, 0, 0, 0, 0, 0, 0, 0}, 1, 300, 0},
    {"round-picture-254dpi", "figures", 1, SONG, 0, 0, 0,
     {42, 42, 1.0, 0, 0, 0, 0, 0.5, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 254, 0},
    {"triangle-worked-example", "figures", 2, SONG, 0, 0, 0,
     {45, 40, 1.2, 0, 0, 0, 0, 0.45, 0, 16, 0.4, 5.6, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 300, 0},
    {"triangle-no-inner-600dpi", "figures", 2, SONG, 0, 0, 0,
     {44, 40, 1.0, 0, 0, 0, 0, 0, 0, 14, 0.5, 5, 2, 0, 0, 0, 0, 0, 0, 0}, 0, 600, 0},
    {"diamond-worked-example", "figures", 3, SONG, 0, 0, 0,
     {50, 30, 0.95, 0, 0, 0, 0, 0.45, 0, 18, 0.4, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 300, 0},
    {"diamond-square-254dpi", "figures", 3, SONG, 0, 0, 0,
     {40, 40, 1.0, 0, 0, 0, 0, 0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 254, 0},
    {"rectangle-frame-example", "figures", 4, SONG, 0, 0, 0,
     {50, 30, 1.0, 0, 0, 0, 0, 0.4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 254, 0},
    {"rectangle-two-lines-300dpi", "figures", 5, SONG, 0, 0, 0,
     {45, 18, 0.8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 300, 0},
    {"rectangle-columns-150dpi", "figures", 6, SONG, 0, 0, 0,
     {30, 30, 1.2, 0, 0, 0, 0, 0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 150, 0},
    {"rectangle-three-lines-frames-600dpi", "figures", 7, SONG, 0, 0, 0,
     {50, 25, 1.0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 600, 0},

    /* Round and oval seals with texts. */
    {"company", "text", 1, SONG, NAME12, 0, "1101081234567",
     {40, 40, 1.2, 5.4, 6.0, 0.9, 240, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72}, 1, 300, 0},
    {"contract", "text", 1, SONG, NAME10, "合同专用章", 0,
     {40, 40, 1.0, 5.6, 6.2, 0.9, 220, 0, 12, 0, 0, 0, 0, 4.2, 4.6, 1.2, 0, 0, 0, 0}, 1, 300, 0},
    {"finance-kai", "text", 1, KAI, NAME12, "财务专用章", "1101081234567",
     {40, 40, 1.2, 5.0, 5.6, 0.8, 250, 0, 12, 0, 0, 0, 0, 4.0, 4.4, 1.0, 2.2, 2.6, 0.6, 0}, 1, 300, 0},
    {"invoice-oval-fangsong", "text", 1, FANGSONG, NAME10, "911101085MA01ABCD2X", "发票专用章",
     {40, 30, 0.9, 4.2, 4.6, 0.8, 210, 0.5, 0, 0, 0, 0, 0, 2.0, 3.2, -1.6, 4.2, 4.6, 1.2, 0}, 0, 300, 0},
    {"hei-round-254dpi", "text", 1, HEI, NAME10, "合同专用章", 0,
     {40, 40, 1.2, 5.0, 6.0, 0.8, 230, 0, 14, 0, 0, 0, 0, 4, 4, 1, 0, 0, 0, 0}, 1, 254, 0},
    /* The round seal of five characters over 240 degrees at 254 dpi, and the
     * oval with four over 200 and text3 on the lower arc over 60. */
    {"example-round-five-over-240", "text", 1, SONG, "北京星河章", 0, 0,
     {40, 40, 1.2, 5.4, 6.0, 0.8, 240, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 254, 0},
    {"example-oval-four-over-200", "text", 1, SONG, "星河科技", 0, "专用章",
     {45, 30, 1.2, 5.0, 5.6, 0.8, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4.0, 4.4, 0.8, 60}, 0, 254, 0},
    {"example-emblem-and-lines", "text", 1, SONG, NAME10, "合同专用章", "1101081234567",
     {40, 40, 1.2, 5.4, 6.0, 0.8, 240, 0, 14, 0, 0, 0, 0, 4, 4, 1, 2.4, 3.0, 0.5, 0}, 1, 254, 0},
    {"whole-circle-name-and-code", "text", 1, SONG, NAME16, 0, "110108123456789012",
     {42, 42, 1.0, 4.4, 5.0, 0.6, 360, 0, 16, 0, 0, 0, 0, 0, 0, 0, 2.0, 2.4, 0.6, 360}, 2, 300, 0},
    {"natural-width-name", "text", 1, SONG, NAME10, "专用章", 0,
     {40, 40, 1.2, 0, 6.0, 0.8, 230, 0, 12, 0, 0, 0, 0, 0, 4.2, 1, 0, 0, 0, 0}, 1, 300, 0},
    {"wide-characters-150dpi", "text", 1, SONG, "星河科技有限公司", "财务专用章", 0,
     {40, 40, 1.2, 7.0, 6.0, 0.8, 220, 0.5, 12, 16, 0.5, 0, 7, 5.0, 4.2, 1, 0, 0, 0, 0}, 1, 150, 0},
    /* 1 pixel: 展, 282 canvas pixels high, bold and turned by -29.9
     * degrees, has one dropout pixel elsewhere. The glyph's outline and the
     * box it is rendered into are GDI's to the bit (its GetGlyphOutline
     * outline and black box under Wine), but FreeType's monochrome
     * rasteriser cuts a glyph that large into bands by the room its pool
     * has in longs, so the 64-bit FreeType of the Linux build and the
     * 32-bit one under Wine's GDI band it differently, and a dropout at a
     * band's edge may land a pixel apart. */
    {"company-600dpi", "text", 1, SONG, NAME12, "合同专用章", "1101081234567",
     {40, 40, 1.2, 5.4, 6.0, 0.9, 240, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72}, 1, 600, 1},

    /* The other shapes with texts. */
    {"triangle-worked-example-texts", "text", 2, SONG, "星河云图科技", "质检合格", "北辰",
     {45, 40, 1.2, 4.0, 4.4, 0.8, 0, 0.45, 0, 16, 0.4, 5.6, 0, 3.6, 4.0, 0.8, 3.4, 3.6, 0.4, 0}, 0, 300, 0},
    {"triangle-natural-widths-254dpi", "text", 2, KAI, "星河云图科技", "质检合格", "北辰",
     {44, 40, 1.0, 0, 4.4, 0.8, 0, 0, 0, 0, 0, 5, 0, 0, 4.0, 0.8, 0, 3.6, 0.4, 0}, 0, 254, 0},
    {"diamond-worked-example-texts", "text", 3, SONG, "北辰", "质检合格", 0,
     {50, 30, 0.95, 4.0, 4.4, 0, 0, 0.45, 0, 18, 0.4, 5, 0, 3.4, 3.8, 0, 0, 0, 0, 0}, 0, 300, 0},
    {"rectangle-one-line", "text", 4, SONG, "星河云图科技", 0, 0,
     {50, 16, 1.0, 6.0, 7.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 300, 0},
    {"rectangle-two-lines-hei", "text", 5, HEI, "星河云图科技", "有限公司", 0,
     {50, 25, 1.0, 5.0, 6.0, 0, 0, 0.5, 0, 0, 0, 0, 0, 5.5, 6.5, 0.5, 0, 0, 0, 0}, 0, 254, 0},
    {"rectangle-two-columns", "text", 6, SONG, "星河科技", "法人章", 0,
     {30, 30, 1.2, 6.0, 6.0, 0, 0, 0.6, 0, 0, 0, 0, 0, 5.0, 5.0, 0, 0, 0, 0, 0}, 0, 300, 0},
    {"rectangle-three-lines-600dpi", "text", 7, SONG, "星河云图科技", "有限公司",
     "91110108MA01ABCD2X",
     {50, 25, 1.0, 4.0, 5.0, 0, 0, 0.5, 0, 0, 0, 0, 0, 4.0, 4.6, 0.5, 1.6, 3.0, 0.5, 0}, 0, 600, 0},

    /* Faces GDI's font mapper replaces by the default Chinese face. */
    {"latin-face", "text", 1, "DejaVu Sans", NAME10, "合同专用章", "1101081234567",
     {40, 40, 1.2, 5.4, 6.0, 0.8, 240, 0, 14, 0, 0, 0, 0, 4, 4, 1, 2.4, 3.0, 0.5, 0}, 1, 300, 0},
    {"unknown-face", "text", 1, "华文行楷", NAME10, "财务专用章", 0,
     {40, 40, 1.2, 5.0, 5.6, 0.8, 250, 0, 12, 0, 0, 0, 0, 4.0, 4.4, 1.0, 0, 0, 0, 0}, 1, 300, 0},
    {"empty-face", "text", 4, "", "星河云图科技", 0, 0,
     {50, 16, 1.0, 6.0, 7.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 300, 0},
};

#define SEAL_CASE_COUNT ((int)(sizeof kSealCases / sizeof kSealCases[0]))

/* The seal timed on both sides: the company seal. */
#define TIMED_SEAL_CASE "company"

#endif
