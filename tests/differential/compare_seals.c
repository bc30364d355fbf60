/* Compares the seals drawn by the Windows build (real GDI) with those drawn
 * by the Linux build, seal by seal, byte for byte:
 *
 *   compare_seals GDIDIR LINUXDIR [DIFFDIR]
 *
 * Every image pixel of every seal must be the same ink level on both sides,
 * but for the `known` pixels seal_table.h counts for a seal (with its
 * reason): the exit status is 1 when any seal differs in more or in fewer
 * (an allowance that no longer holds is put right in the table), or is
 * missing, or of another size. The table lists each seal's ink pixels (level above 0 in
 * GDI's image), the pixels that differ and the largest difference of level.
 * DIFFDIR gets a PPM of every seal that differs: the GDI image in grey, red
 * where GDI inks more, blue where Linux does. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "seal_table.h"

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

static void writeDiff(const char* path, const struct Image* gdi, const struct Image* linux_) {
    FILE* f = fopen(path, "wb");
    int i, n = gdi->w * gdi->h;
    if (f == NULL) return;
    fprintf(f, "P6\n%d %d\n255\n", gdi->w, gdi->h);
    for (i = 0; i < n; ++i) {
        const uint8_t g = (uint8_t)(255 - gdi->px[i] / 2);
        uint8_t rgb[3] = {g, g, g};
        if (gdi->px[i] != linux_->px[i]) {
            const int more = gdi->px[i] > linux_->px[i];
            rgb[0] = more ? 230 : 0;
            rgb[1] = 0;
            rgb[2] = more ? 0 : 230;
        }
        fwrite(rgb, 1, 3, f);
    }
    fclose(f);
}

int main(int argc, char** argv) {
    int failed = 0, identical = 0, i;
    long ink = 0, differing = 0;
    if (argc < 3) {
        fprintf(stderr, "usage: compare_seals GDIDIR LINUXDIR [DIFFDIR]\n");
        return 2;
    }
    printf("%-36s %-8s %8s %8s %6s %6s\n", "seal", "group", "ink", "differ", "level", "known");
    for (i = 0; i < SEAL_CASE_COUNT; ++i) {
        const struct SealCase* s = &kSealCases[i];
        char a[1024], b[1024];
        struct Image gdi, lin;
        long sealInk = 0, count = 0;
        int largest = 0;
        size_t k, n;
        snprintf(a, sizeof a, "%s/%s.pgm", argv[1], s->name);
        snprintf(b, sizeof b, "%s/%s.pgm", argv[2], s->name);
        gdi.px = lin.px = NULL;
        if (!readPgm(a, &gdi) || !readPgm(b, &lin) || gdi.w != lin.w || gdi.h != lin.h) {
            printf("%-36s %-8s missing, unreadable or of another size\n", s->name, s->group);
            free(gdi.px);
            free(lin.px);
            failed = 1;
            continue;
        }
        n = (size_t)gdi.w * (size_t)gdi.h;
        for (k = 0; k < n; ++k) {
            const int d = abs((int)gdi.px[k] - (int)lin.px[k]);
            sealInk += gdi.px[k] > 0;
            count += d != 0;
            if (d > largest) largest = d;
        }
        printf("%-36s %-8s %8ld %8ld %6d %6d%s\n", s->name, s->group, sealInk, count, largest, s->known,
               count > s->known   ? "  differs"
               : count < s->known ? "  fewer than known: update the table"
                                  : "");
        ink += sealInk;
        differing += count;
        identical += count == 0;
        if (count != s->known) failed = 1;
        if (count > 0 && argc > 3) {
            char path[1024];
            snprintf(path, sizeof path, "%s/%s.ppm", argv[3], s->name);
            writeDiff(path, &gdi, &lin);
        }
        free(gdi.px);
        free(lin.px);
    }
    printf("\n%d of %d seals identical byte for byte; %ld of %ld ink pixels differ in all\n", identical,
           SEAL_CASE_COUNT, differing, ink);
    return failed;
}
