/*
 * Renders the example seals into the directory given as the argument, as
 * BMP files: a company seal with a star, one seal of every other shape, and
 * a handwritten signature. It uses only the public header, as a host does.
 *
 * Texts are GBK byte strings, written here as escapes with their meaning
 * beside them.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "kelvarion.h"

#define RED 0x0000FFu /* COLORREF 0x00BBGGRR */
#define DPI 300u

#define SONG "\xcb\xce\xcc\xe5"     /* 宋体 */
#define FANGSONG "\xb7\xc2\xcb\xce" /* 仿宋 */
#define KAI "\xbf\xac\xcc\xe5"      /* 楷体 */

struct Example {
    const char* file;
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
    int star;
};

static const struct Example kExamples[] = {
    /* A company seal: the name over 240 degrees, a star, a line under it and
     * the 13-digit registration code on the lower arc. */
    {"company.bmp", KELVARION_SEAL_ROUND, SONG,
     "\xd0\xc7\xba\xd3\xd4\xc6\xcd\xbc\xbf\xc6\xbc\xbc\xb7\xa2\xd5\xb9\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe", /* 星河云图科技发展有限公司 */
     NULL, "1101081234567",
     {40, 40, 1.2, 5.4, 6.0, 0.9, 240, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72}, 1},
    /* A contract seal: the name, a star and the seal's purpose as a line. */
    {"contract.bmp", KELVARION_SEAL_ROUND, SONG,
     "\xc7\xe0\xe1\xb0\xce\xc4\xbb\xaf\xb4\xab\xb2\xa5\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe", /* 青岚文化传播有限公司 */
     "\xba\xcf\xcd\xac\xd7\xa8\xd3\xc3\xd5\xc2", NULL, /* 合同专用章 */
     {40, 40, 1.0, 5.6, 6.2, 0.9, 220, 0, 12, 0, 0, 0, 0, 4.2, 4.6, 1.2, 0, 0, 0, 0}, 1},
    /* An invoice seal: an oval with a double border and a tax number. */
    {"invoice.bmp", KELVARION_SEAL_ROUND, FANGSONG,
     "\xc7\xe0\xe1\xb0\xce\xc4\xbb\xaf\xb4\xab\xb2\xa5\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe", /* 青岚文化传播有限公司 */
     "911101085MA01ABCD2X", "\xb7\xa2\xc6\xb1\xd7\xa8\xd3\xc3\xd5\xc2", /* 发票专用章 */
     {40, 30, 0.9, 4.2, 4.6, 0.8, 210, 0.5, 0, 0, 0, 0, 0, 2.0, 3.2, -1.6, 4.2, 4.6, 1.2, 0}, 0},
    {"triangle.bmp", KELVARION_SEAL_TRIANGLE, SONG,
     "\xc7\xe0\xe1\xb0\xce\xc4\xbb\xaf\xb4\xab\xb2\xa5", /* 青岚文化传播 */
     "\xd6\xca\xbc\xec\xba\xcf\xb8\xf1", "\xb1\xb1\xb3\xbd", /* 质检合格, 北辰 */
     {44, 40, 1.0, 4.0, 4.4, 0.8, 0, 0.6, 0, 16, 0.4, 5.6, 0, 3.6, 4.0, 0.8, 3.4, 3.6, 0.4, 0}, 0},
    {"diamond.bmp", KELVARION_SEAL_DIAMOND, SONG,
     "\xb1\xb1\xb3\xbd", "\xd6\xca\xbc\xec\xba\xcf\xb8\xf1", NULL, /* 北辰, 质检合格 */
     {48, 32, 1.0, 5.0, 5.4, -0.4, 0, 0.6, 0, 16, 0.4, 5.2, 0, 3.6, 4.0, 0.4, 0, 0, 0, 0}, 0},
    {"rectangle-one-line.bmp", KELVARION_SEAL_RECTANGLE_ONE_LINE, SONG,
     "\xba\xcf\xcd\xac\xd7\xa8\xd3\xc3\xd5\xc2", NULL, NULL, /* 合同专用章 */
     {44, 14, 1.0, 6.4, 7.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"rectangle-two-lines.bmp", KELVARION_SEAL_RECTANGLE_TWO_LINES, SONG,
     "\xc7\xe0\xe1\xb0\xce\xc4\xbb\xaf\xb4\xab\xb2\xa5", /* 青岚文化传播 */
     "\xb2\xc6\xce\xf1\xd7\xa8\xd3\xc3\xd5\xc2", NULL, /* 财务专用章 */
     {40, 20, 0.9, 5.0, 6.0, 0, 0, 0.5, 0, 0, 0, 0, 0, 5.6, 6.4, 0.6, 0, 0, 0, 0}, 0},
    /* A personal name seal: three characters and 印 in two columns. */
    {"rectangle-two-columns.bmp", KELVARION_SEAL_RECTANGLE_TWO_COLUMNS, KAI,
     "\xd5\xc5\xc3\xf7", "\xd4\xb6\xd3\xa1", NULL, /* 张明, 远印 */
     {18, 18, 1.0, 7.0, 7.4, 0, 0, 0, 0, 0, 0, 0, 0, 7.0, 7.4, 0, 0, 0, 0, 0}, 0},
    {"rectangle-three-lines.bmp", KELVARION_SEAL_RECTANGLE_THREE_LINES, SONG,
     "\xc7\xe0\xe1\xb0\xce\xc4\xbb\xaf\xb4\xab\xb2\xa5\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe", /* 青岚文化传播有限公司 */
     "\xc8\xcb\xca\xc2\xd7\xa8\xd3\xc3\xd5\xc2", "1101081234567", /* 人事专用章 */
     {46, 26, 1.0, 3.6, 4.4, -0.6, 0, 0, 0, 0, 0, 0, 0, 5.6, 6.4, 1.0, 2.8, 3.4, 1.0, 0}, 0},
};

static int writeSeal(const char* dir, const struct Example* e, uint32_t starNumber) {
    char path[1024];
    uint8_t* pixels = NULL;
    int32_t width = 0, height = 0;
    const double* m = e->m;
    HDC dc = MakeSeal(e->shape, e->face, e->text1, e->text2, e->text3, m[0], m[1], m[2], m[3], m[4],
                      m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15], m[16],
                      m[17], m[18], m[19], e->star ? starNumber : 0, RED, DPI, &pixels, &width,
                      &height);
    if (dc == NULL) {
        fprintf(stderr, "%s: the seal could not be drawn\n", e->file);
        return 0;
    }
    snprintf(path, sizeof path, "%s/%s", dir, e->file);
    if (!SaveImageToBMP(path, pixels, width, height, DPI, RED)) {
        fprintf(stderr, "%s: cannot write\n", path);
        return 0;
    }
    printf("%s (%d x %d)\n", path, (int)width, (int)height);
    return 1;
}

/* A short signature on a 600 x 200 canvas: a pen path sampled into short
 * strokes whose width follows the pen's pressure, then a flourish under it. */
static int writeSignature(const char* dir) {
    const uint32_t blue = 0x8B3A1Cu;
    const double pi = 3.14159265358979323846;
    char path[1024];
    uint8_t* pixels = NULL;
    double x0 = 0, y0 = 0;
    int i;
    if (!PrepareWrite(&pixels, 600, 200, blue)) return 0;
    /* Looped cursive strokes: a drifting circle traced seven times. */
    for (i = 0; i <= 420; ++i) {
        const double t = i * (14 * pi / 420);
        const double x = 80 + 30 * t / pi + 24 * sin(t + 0.3);
        const double y = 100 - 38 * cos(t) * (0.75 + 0.25 * sin(t / 3)) + 10 * sin(t / 7);
        const int32_t width = 2 + (int32_t)(1.6 * (1 + sin(t * 0.5)));
        if (i > 0) AddLine(&pixels, (int32_t)x0, (int32_t)y0, (int32_t)x, (int32_t)y, width);
        x0 = x;
        y0 = y;
    }
    /* The flourish. */
    for (i = 0; i <= 120; ++i) {
        const double t = i / 120.0;
        const double x = 70 + 470 * t;
        const double y = 168 - 22 * t + 14 * sin(t * pi * 1.5);
        if (i > 0) AddLine(&pixels, (int32_t)x0, (int32_t)y0, (int32_t)x, (int32_t)y, 2);
        x0 = x;
        y0 = y;
    }
    snprintf(path, sizeof path, "%s/signature.bmp", dir);
    if (!SaveImageToBMP(path, pixels, 600, 200, 150, blue)) return 0;
    printf("%s (600 x 200)\n", path);
    return 1;
}

int main(int argc, char** argv) {
    const char* dir = argc > 1 ? argv[1] : ".";
    HBITMAP star = CreateStarBitmap(400); /* the standard emblem */
    size_t i;
    int ok = 1;
    if (star == NULL || !AddImage(star)) {
        fprintf(stderr, "the star emblem could not be made\n");
        return 1;
    }
    for (i = 0; i < sizeof kExamples / sizeof kExamples[0]; ++i) ok &= writeSeal(dir, &kExamples[i], 1);
    ok &= writeSignature(dir);
    DeleteHostBitmap(star);
    return ok ? 0 : 1;
}
