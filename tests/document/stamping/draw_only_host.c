/* A host that only draws: after MakeSeal and a render through the UTF-8
 * interface, neither QPDF nor poppler nor libjpeg nor the stamping module is mapped
 * into the process (/proc/self/maps); the first stamp maps them. Exits 0
 * when both hold, else 1 naming what was (or was not) mapped. */
#include <stdio.h>
#include <string.h>

#include "kelvarion.h"
#include "kelvarion_seal.h"

static const char* const kStamping[] = {"libqpdf", "libpoppler", "libjpeg", "kelvarion-document"};
#define STAMPING_PARTS (int)(sizeof kStamping / sizeof kStamping[0])

/* The first of kStamping mapped (or, with `all`, the first not mapped); NULL
 * when there is none. */
static const char* stampingMapped(int all) {
    static char line[4096];
    int seen[STAMPING_PARTS] = {0};
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == NULL) return "/proc/self/maps";
    while (fgets(line, sizeof line, maps) != NULL) {
        for (int i = 0; i < STAMPING_PARTS; ++i) seen[i] |= strstr(line, kStamping[i]) != NULL;
    }
    fclose(maps);
    for (int i = 0; i < STAMPING_PARTS; ++i) {
        if (seen[i] == !all) return kStamping[i];
    }
    return NULL;
}

int main(void) {
    uint8_t* pixels = NULL;
    int32_t width = 0, height = 0;
    HBITMAP star = CreateStarBitmap(400);
    if (star == NULL || AddImage(star) == 0) return 1;
    if (MakeSeal(KELVARION_SEAL_ROUND, NULL, "\xd0\xc7\xba\xd3", NULL, "123", 40, 40, 1.2, 5, 6, 0.9, 240, 0, 14, 0,
                 0, 0, 0, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0x0000FF, 300, &pixels, &width, &height) == NULL) {
        fprintf(stderr, "MakeSeal failed\n");
        return 1;
    }
    kelvarion_context* context = NULL;
    kelvarion_seal* seal = NULL;
    kelvarion_image* image = NULL;
    uint8_t* png = NULL;
    size_t pngSize = 0;
    if (kelvarion_context_create(&context) != KELVARION_OK ||
        kelvarion_seal_preset(context, "company", NULL, KELVARION_PRESET_SAMPLES, &seal) != KELVARION_OK ||
        kelvarion_render(context, seal, KELVARION_FORMAT_RGBA, &image) != KELVARION_OK ||
        kelvarion_image_encode(context, image, KELVARION_FILE_PNG, &png, &pngSize) != KELVARION_OK) {
        fprintf(stderr, "rendering failed: %s\n", kelvarion_context_message(context));
        return 1;
    }
    const char* mapped = stampingMapped(0);
    if (mapped != NULL) {
        fprintf(stderr, "a host that only draws has %s mapped\n", mapped);
        return 1;
    }

    /* The seal's own PNG stamped with the seal: now they are all there. */
    kelvarion_stamp stamp;
    kelvarion_stamp_init(&stamp);
    stamp.seal = seal;
    stamp.x = 20;
    stamp.y = 20;
    stamp.dpi = 300;
    uint8_t* stamped = NULL;
    size_t stampedSize = 0;
    if (kelvarion_stamp_bytes(context, &stamp, png, pngSize, NULL, &stamped, &stampedSize, NULL) != KELVARION_OK) {
        fprintf(stderr, "stamping failed: %s\n", kelvarion_context_message(context));
        return 1;
    }
    const char* missing = stampingMapped(1);
    if (missing != NULL) {
        fprintf(stderr, "after stamping, %s is not mapped\n", missing);
        return 1;
    }
    kelvarion_bytes_free(stamped);
    kelvarion_bytes_free(png);
    kelvarion_image_free(image);
    kelvarion_seal_free(seal);
    kelvarion_context_free(context);
    DeleteHostBitmap(star);
    return 0;
}
