/* Renders the example seals into the directory given as the argument. */
#include <stdio.h>

#include "kelvarion.h"

int main(int argc, char** argv) {
    const char* dir = argc > 1 ? argv[1] : ".";
    uint8_t* pixels = NULL;
    int32_t width = 0, height = 0;
    HDC dc = MakeSeal(KELVARION_SEAL_ROUND, NULL, NULL, NULL, NULL, 40, 40, 1.2, 6, 6, 0.8, 240,
                      0, 14, 0, 0, 0, 0, 4, 4, 1, 3, 3, 1.5, 0, 0, 0x0000FF, 300, &pixels,
                      &width, &height);
    if (dc == NULL) {
        fprintf(stderr, "MakeSeal failed\n");
        return 1;
    }
    printf("%s: round seal %d x %d\n", dir, (int)width, (int)height);
    return 0;
}
