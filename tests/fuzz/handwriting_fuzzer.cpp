// PrepareWrite and AddLine as a host's signature pad may call them: any
// sequence of canvases and strokes with any coordinates and pen widths,
// strokes before a canvas or after a seal replaced it, null pointers, and
// a seal drawn in between.
//
// Canvases of between 300 000 pixels and the library's refusal limit are
// skipped (slow to reduce after every stroke, and no different from small
// ones); larger ones are asked for, since their refusal is a path too.
//
// Checked beyond "no crash": AddLine hands out the image of the last
// successful PrepareWrite (or of the seal that replaced it), and that
// image can be read whole.
//
// The input: operations one after the other, each a byte (low 3 bits: 0
// PrepareWrite, 1 a seal, else AddLine; bit 7: a null pixel pointer) and
// its arguments as int32s: PrepareWrite width, height, colour; AddLine x1,
// y1, x2, y2, pen width (image pixels).
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "kelvarion.h"

namespace {

// Every stroke reduces the whole canvas, so canvases stay small.
constexpr double kMaxDrawnPixels = 3e5;

void readAll(const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    unsigned sum = 0;
    for (std::size_t i = 0; i < stride * static_cast<std::size_t>(height); ++i) sum += pixels[i];
    volatile unsigned sink = sum;
    static_cast<void>(sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelvarion;
    fuzz::Reader input(data, size);
    uint8_t* image = nullptr;  // the image AddLine should hand out
    int32_t width = 0, height = 0;
    while (input.remaining() > 0) {
        const auto operation = input.take<uint8_t>();
        const bool nullPointer = (operation & 0x80) != 0;
        switch (operation & 7) {
            case 0: {
                const auto w = input.take<int32_t>();
                const auto h = input.take<int32_t>();
                const auto colour = input.take<uint32_t>();
                const double pixels = (w > 0 ? w : 0) * static_cast<double>(h > 0 ? h : 0);
                if (fuzz::tooSlowToDraw(pixels, kMaxDrawnPixels)) break;
                uint8_t* made = nullptr;
                const int32_t prepared = PrepareWrite(nullPointer ? nullptr : &made, w, h, colour);
                if (prepared != 0 && prepared != 1) fuzz::fail("PrepareWrite result");
                if (prepared == 1) {
                    if (nullPointer || made == nullptr) fuzz::fail("a prepared canvas without pixels");
                    image = made;
                    width = w;
                    height = h;
                    readAll(image, width, height);
                } else if (made != nullptr) {
                    fuzz::fail("a refused canvas wrote its pointer");
                }
                break;
            }
            case 1: {
                // A small seal replaces the canvas; strokes then go nowhere.
                int32_t w = 0, h = 0;
                uint8_t* seal = nullptr;
                if (MakeSeal(4, nullptr, "\xb2\xe2", nullptr, nullptr, 10, 6, 0.5, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 255, 96, &seal, &w, &h) != nullptr) {
                    image = seal;
                    width = w;
                    height = h;
                }
                break;
            }
            default: {
                const auto x1 = input.take<int32_t>();
                const auto y1 = input.take<int32_t>();
                const auto x2 = input.take<int32_t>();
                const auto y2 = input.take<int32_t>();
                const auto pen = input.take<int32_t>();
                uint8_t* handed = nullptr;
                const HDC dc = AddLine(nullPointer ? nullptr : &handed, x1, y1, x2, y2, pen);
                if (dc != nullptr && !nullPointer && image != nullptr && handed != image) {
                    fuzz::fail("AddLine handed out another image");
                }
                readAll(image, width, height);
                break;
            }
        }
    }
    return 0;
}
