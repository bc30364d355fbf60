/* A host built against the installed library: draws a small seal. */
#include <stdio.h>
#include <string.h>

#include "kelvarion.h"
#include "kelvarion_seal.h"

int main(void) {
    uint8_t* pixels = NULL;
    int32_t width = 0, height = 0;
    HDC dc = MakeSeal(KELVARION_SEAL_RECTANGLE_ONE_LINE, NULL, "A", NULL, NULL, 20, 10, 1, 4, 4, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0000FF, 96, &pixels, &width, &height);
    if (dc == NULL || width != 75 || height != 37) {
        printf("MakeSeal gave %d x %d\n", (int)width, (int)height);
        return 1;
    }
    /* The installed headers and library are of one version. */
    if (strcmp(kelvarion_version(), KELVARION_VERSION_STRING) != 0) {
        printf("library %s, headers %s\n", kelvarion_version(), KELVARION_VERSION_STRING);
        return 1;
    }
    printf("drew %d x %d with kelvarion %s\n", (int)width, (int)height, kelvarion_version());
    return 0;
}
