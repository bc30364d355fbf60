// Reading an image file as ink levels, for the conformance check: libpng's
// simplified interface turns any PNG into RGBA, and the ink is its alpha
// where the picture has transparency (as the library writes seals), else
// how far each pixel is from white (255 less its darkest channel, so that a
// red seal scanned on white paper is ink and the paper is not).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "api/failure.h"
#include "api/image.h"
#include "api/render.h"

namespace kelvarion::api {

namespace {

struct PngImage {
    png_image image{};
    ~PngImage() { png_image_free(&image); }
};

// pHYs in pixels per metre, as dots per inch (0 when there is none).
uint32_t dpiOf(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    const std::unique_ptr<FILE, int (*)(FILE*)> owned(file, std::fclose);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return 0;
    png_infop info = png_create_info_struct(png);
    // Kept across libpng's longjmp, which it takes for a damaged file.
    volatile uint32_t dpi = 0;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER && x > 0) {
            dpi = static_cast<uint32_t>(std::lround(x * 0.0254));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return dpi;
}

}  // namespace

kelvarion_image* loadInkImage(const std::string& path) {
    PngImage png;
    png.image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png.image, path.c_str()) == 0) {
        fail(KELVARION_ERROR_IO, "image: cannot read " + path + " as PNG (" + png.image.message + ")");
    }
    png.image.format = PNG_FORMAT_RGBA;
    const uint64_t width = png.image.width, height = png.image.height;
    if (width * height * 5 > kMaxImageBytes) {
        fail(KELVARION_ERROR_SIZE_LIMIT, "image: " + path + " is " + std::to_string(width) + " x " +
                                             std::to_string(height) + " pixels; at most 1 GiB is read");
    }
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    if (png_image_finish_read(&png.image, nullptr, rgba.data(), 0, nullptr) == 0) {
        fail(KELVARION_ERROR_IO, "image: cannot read " + path + " as PNG (" + png.image.message + ")");
    }
    bool transparent = false;
    for (std::size_t i = 3; i < rgba.size() && !transparent; i += 4) transparent = rgba[i] != 255;

    void* block = std::malloc(sizeof(kelvarion_image) + static_cast<std::size_t>(width * height));
    if (block == nullptr) throw std::bad_alloc();
    auto* image = static_cast<kelvarion_image*>(block);
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    image->stride = static_cast<std::size_t>(width);
    image->format = KELVARION_FORMAT_INK;
    image->colour = 0;
    image->dpi = dpiOf(path);
    image->pixels = reinterpret_cast<uint8_t*>(image + 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width * height); ++i) {
        const uint8_t* p = rgba.data() + 4 * i;
        image->pixels[i] = transparent ? p[3] : static_cast<uint8_t>(255 - std::min({p[0], p[1], p[2]}));
    }
    return image;
}

}  // namespace kelvarion::api
