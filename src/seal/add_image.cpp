// AddImage: registers a host bitmap as the next emblem number.
#include "kelvarion.h"
#include "seal/emblem.h"

extern "C" KELVARION_API int32_t AddImage(HBITMAP bitmap) {
    return kelvarion::seal::g_emblemList.append(bitmap) ? 1 : 0;
}
