/* Compares the seals drawn by the Windows build (real GDI) with those drawn
 * by the Linux build, seal by seal:
 *
 *   compare_seals GDIDIR LINUXDIR [DIFFDIR]
 *
 * A pixel disagrees when no pixel within one image pixel of it (its 3 x 3
 * neighbourhood) in the other image is within 64 ink levels of it; the
 * pixels that disagree in either direction are counted once, as a share of
 * the ink pixels (ink level above 0) of GDI's image. A seal without text
 * must not disagree at all, a seal with text in at most 0.5 % of its ink
 * pixels: the exit status is 1 when any seal is over its figure (or missing,
 * or of another size). DIFFDIR gets a PPM of every seal that disagrees: the
 * GDI image in grey, red where only GDI inks, blue where only Linux does. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "seal_table.h"

#define TOLERANCE 64
#define TEXT_LIMIT_PERCENT 0.5

struct Image {
    int w, h;
    uint8_t* px;
};

static int readPgm(const char* path, struct Image* img) {
    FILE* f = fopen(path, "rb");
    int maxval = 0;
    size_t n;
    img->px = NULL;
    if (f == NULL) return 0;
    if (fscanf(f, "P5 %d %d %d", &img->w, &img->h, &maxval) != 3 || maxval != 255 || img->w <= 0 ||
        img->h <= 0) {
        fclose(f);
        return 0;
    }
    fgetc(f);
    n = (size_t)img->w * (size_t)img->h;
    img->px = (uint8_t*)malloc(n);
    if (img->px == NULL || fread(img->px, 1, n, f) != n) {
        fclose(f);
        free(img->px);
        img->px = NULL;
        return 0;
    }
    fclose(f);
    return 1;
}

/* Whether pixel (x, y) of a has a pixel within one pixel in b within the
 * tolerance. */
static int near(const struct Image* a, const struct Image* b, int x, int y) {
    const int v = a->px[(size_t)y * a->w + x];
    int dx, dy;
    for (dy = -1; dy <= 1; ++dy) {
        for (dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx, yy = y + dy;
            int d;
            if (xx < 0 || yy < 0 || xx >= b->w || yy >= b->h) continue;
            d = b->px[(size_t)yy * b->w + xx] - v;
            if (d <= TOLERANCE && d >= -TOLERANCE) return 1;
        }
    }
    return 0;
}

static void writeDiff(const char* path, const struct Image* gdi, const struct Image* linux_,
                      const uint8_t* disagrees) {
    FILE* f = fopen(path, "wb");
    int i, n = gdi->w * gdi->h;
    if (f == NULL) return;
    fprintf(f, "P6\n%d %d\n255\n", gdi->w, gdi->h);
    for (i = 0; i < n; ++i) {
        const uint8_t g = (uint8_t)(255 - gdi->px[i] / 2);
        uint8_t rgb[3] = {g, g, g};
        if (disagrees[i]) {
            const int more = gdi->px[i] > linux_->px[i];
            rgb[0] = more ? 230 : 0;
            rgb[1] = 0;
            rgb[2] = more ? 0 : 230;
        }
        fwrite(rgb, 1, 3, f);
    }
    fclose(f);
}

struct Group {
    int seals, exact;
    long ink, disagreeing;
    double worst;
    const char* worstName;
};

int main(int argc, char** argv) {
    struct Group figures = {0, 0, 0, 0, 0, ""}, texts = {0, 0, 0, 0, 0, ""};
    int failed = 0, i;
    if (argc < 3) {
        fprintf(stderr, "usage: compare_seals GDIDIR LINUXDIR [DIFFDIR]\n");
        return 2;
    }
    printf("%-34s %-8s %8s %8s %9s\n", "seal", "group", "ink", "disagree", "share");
    for (i = 0; i < SEAL_CASE_COUNT; ++i) {
        const struct SealCase* s = &kSealCases[i];
        const int isText = strcmp(s->group, "text") == 0;
        struct Group* g = isText ? &texts : &figures;
        char a[1024], b[1024];
        struct Image gdi, lin;
        uint8_t* disagrees;
        long ink = 0, count = 0;
        int x, y;
        double share;
        snprintf(a, sizeof a, "%s/%s.pgm", argv[1], s->name);
        snprintf(b, sizeof b, "%s/%s.pgm", argv[2], s->name);
        if (!readPgm(a, &gdi) || !readPgm(b, &lin) || gdi.w != lin.w || gdi.h != lin.h) {
            printf("%-34s %-8s missing, unreadable or of another size\n", s->name, s->group);
            free(gdi.px);
            failed = 1;
            continue;
        }
        disagrees = (uint8_t*)calloc((size_t)gdi.w * (size_t)gdi.h, 1);
        if (disagrees == NULL) return 1;
        for (y = 0; y < gdi.h; ++y) {
            for (x = 0; x < gdi.w; ++x) {
                const size_t k = (size_t)y * gdi.w + x;
                ink += gdi.px[k] > 0;
                disagrees[k] = !near(&gdi, &lin, x, y) || !near(&lin, &gdi, x, y);
                count += disagrees[k];
            }
        }
        share = ink > 0 ? 100.0 * (double)count / (double)ink : (count > 0 ? 100.0 : 0.0);
        printf("%-34s %-8s %8ld %8ld %8.3f%%\n", s->name, s->group, ink, count, share);
        ++g->seals;
        g->exact += count == 0;
        g->ink += ink;
        g->disagreeing += count;
        if (share > g->worst || g->worstName[0] == '\0') {
            g->worst = share;
            g->worstName = s->name;
        }
        if (isText ? share > TEXT_LIMIT_PERCENT : count > 0) failed = 1;
        if (count > 0 && argc > 3) {
            char path[1024];
            snprintf(path, sizeof path, "%s/%s.ppm", argv[3], s->name);
            writeDiff(path, &gdi, &lin, disagrees);
        }
        free(disagrees);
        free(gdi.px);
        free(lin.px);
    }
    printf("\n%-8s %5s %5s %9s %9s %8s  %s\n", "group", "seals", "exact", "ink", "disagree", "share",
           "worst seal");
    printf("%-8s %5d %5d %9ld %9ld %7.3f%%  %s (%.3f%%)   limit: 0 pixels\n", "figures", figures.seals,
           figures.exact, figures.ink, figures.disagreeing,
           figures.ink ? 100.0 * (double)figures.disagreeing / (double)figures.ink : 0.0, figures.worstName,
           figures.worst);
    printf("%-8s %5d %5d %9ld %9ld %7.3f%%  %s (%.3f%%)   limit: %.1f%% per seal\n", "text", texts.seals,
           texts.exact, texts.ink, texts.disagreeing,
           texts.ink ? 100.0 * (double)texts.disagreeing / (double)texts.ink : 0.0, texts.worstName, texts.worst,
           TEXT_LIMIT_PERCENT);
    return failed;
}
