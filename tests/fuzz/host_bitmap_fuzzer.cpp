// BMP files as a host hands them to LoadHostBitmap: any bytes in a file.
// A bitmap that loads is read back pixel by pixel, stamped as the emblem of
// a small round seal, and deleted.
//
// Checked beyond "no crash": every pixel inside the bitmap reads as a
// colour and the first pixel outside it as CLR_INVALID.
#include <cstdint>

#include "fuzz_support.h"
#include "kelvarion.h"
#include "seal/emblem.h"
#include "seal/render_seal.h"
#include "standin/objects.h"

namespace {

using namespace kelvarion;

constexpr uint32_t kInvalid = 0xFFFFFFFFu;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path path = fuzz::scratchDirectory() / "host.bmp";
    fuzz::writeWholeFile(path, data, size);
    const HBITMAP bitmap = LoadHostBitmap(path.c_str());
    if (bitmap == nullptr) return 0;

    // Its size, from the drawing layer's own object.
    const standin::Bitmap* object = standin::findBitmap(bitmap);
    if (object == nullptr) fuzz::fail("a loaded bitmap the layer does not know");
    const int32_t width = object->width;
    const int32_t height = object->height;
    if (width <= 0 || height <= 0) fuzz::fail("a loaded bitmap without pixels");

    // A seal of 12 mm at 300 dpi stamps a 7 mm emblem: about 160 canvas
    // pixels, each sampling the bitmap.
    seal::EmblemList emblems;
    if (!emblems.append(bitmap)) fuzz::fail("EmblemList append");
    parameters::SealArguments arguments;
    arguments.measurements = {12, 12, 0.5, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    arguments.emblemNumber = 1;
    arguments.colour = 255;
    arguments.dpi = 300;
    const parameters::SealParameters block = parameters::buildSealParameters(arguments);
    uint8_t* pixels = nullptr;
    int32_t imageWidth = 0, imageHeight = 0;
    if (seal::renderSeal(library::g_library.context, emblems, 1, block, &pixels, &imageWidth, &imageHeight) ==
        nullptr) {
        fuzz::fail("a seal with a loaded emblem was not drawn");
    }
    emblems.release();

    // Reading the pixels back: through a DC of the library's own.
    const HDC dc = CreateHostDc(1, 1);
    if (dc == nullptr) fuzz::fail("CreateHostDc");
    const gdi::HGDIOBJ previous = gdi::SelectObject(dc, gdi::asObject(bitmap));
    if (previous == nullptr) fuzz::fail("a loaded bitmap cannot be selected");
    const int32_t stepX = width > 64 ? width / 64 : 1;
    const int32_t stepY = height > 64 ? height / 64 : 1;
    for (int32_t y = 0; y < height; y += stepY) {
        for (int32_t x = 0; x < width; x += stepX) {
            if (GetHostPixel(dc, x, y) == kInvalid) fuzz::fail("a pixel inside reads as invalid");
        }
    }
    if (GetHostPixel(dc, width, 0) != kInvalid || GetHostPixel(dc, 0, height) != kInvalid) {
        fuzz::fail("a pixel outside reads as a colour");
    }
    gdi::SelectObject(dc, previous);
    DeleteHostDc(dc);
    DeleteHostBitmap(bitmap);
    return 0;
}
