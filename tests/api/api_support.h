// Helpers for tests of the UTF-8 interface: a context and images that free
// themselves, and the ink image MakeSeal draws for the same description, top
// row first, to compare with.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelvarion.h"
#include "kelvarion_seal.h"
#include "parameters/convert_text.h"
#include "api/utf8.h"

namespace kelvarion::test {

struct ContextDeleter {
    void operator()(kelvarion_context* context) const { kelvarion_context_free(context); }
};
struct ImageDeleter {
    void operator()(kelvarion_image* image) const { kelvarion_image_free(image); }
};
using ContextHandle = std::unique_ptr<kelvarion_context, ContextDeleter>;
using ImageHandle = std::unique_ptr<kelvarion_image, ImageDeleter>;

inline ContextHandle makeContext() {
    kelvarion_context* context = nullptr;
    return kelvarion_context_create(&context) == KELVARION_OK ? ContextHandle(context) : ContextHandle();
}

// A preset's description as the library made it, with its fields (name,
// value, ...): a copy to change at will, whose texts stay in the library's
// description, which is kept for the rest of the program. A description of
// size 0 (which nothing renders) when the library refuses.
inline kelvarion_seal presetSeal(const char* preset, std::vector<const char*> fields = {}, uint32_t flags = 0) {
    static std::mutex lock;
    static std::vector<std::unique_ptr<kelvarion_seal, void (*)(kelvarion_seal*)>> kept;
    fields.push_back(nullptr);
    const ContextHandle context = makeContext();
    kelvarion_seal* made = nullptr;
    if (kelvarion_seal_preset(context.get(), preset, fields.data(), flags, &made) != KELVARION_OK) return {};
    const std::lock_guard<std::mutex> hold(lock);
    kept.emplace_back(made, kelvarion_seal_free);
    return *made;
}

// The company seal of a name and a code.
inline kelvarion_seal companySeal(const char* name = "北京星河科技有限公司", const char* code = "1101080123456") {
    return presetSeal("company", {"name", name, "code", code});
}

// An ink image, top row first, width bytes a row.
struct InkRows {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const InkRows&) const = default;
};

inline InkRows rowsOf(const kelvarion_image& image) {
    InkRows rows{static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), {}};
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + y * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            rows.pixels.push_back(image.format == KELVARION_FORMAT_RGBA ? row[4 * x + 3] : row[x]);
        }
    }
    return rows;
}

// Renders through the UTF-8 interface; an empty image on failure.
inline InkRows renderInk(kelvarion_context* context, const kelvarion_seal& seal,
                         kelvarion_format format = KELVARION_FORMAT_INK) {
    kelvarion_image* image = nullptr;
    if (kelvarion_render(context, &seal, format, &image) != KELVARION_OK) return {};
    const ImageHandle owned(image);
    return rowsOf(*image);
}

inline std::string gbk(const char* utf8) {
    if (utf8 == nullptr) return {};
    std::u16string units;
    api::Utf8Error error{};
    api::utf8ToUtf16(utf8, units, error);
    return parameters::utf16ToGbk(units);
}

// The same seal through MakeSeal, with `emblemNumber` for its emblem and
// the colour as a COLORREF; an empty image when MakeSeal fails.
inline InkRows makeSealInk(const kelvarion_seal& s, uint32_t emblemNumber) {
    const std::string face = gbk(s.face), t1 = gbk(s.text1), t2 = gbk(s.text2), t3 = gbk(s.text3);
    const uint32_t colour = ((s.colour >> 16) & 0xFF) | (s.colour & 0xFF00) | ((s.colour & 0xFF) << 16);
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    const HDC dc = MakeSeal(s.shape, s.face ? face.c_str() : nullptr, t1.c_str(), t2.c_str(), t3.c_str(), s.width,
                            s.height, s.borderWidth, s.text1CharWidth, s.text1CharHeight, s.text1Offset,
                            s.text1ArcAngle, s.innerBorderGap, s.emblemSize, s.barWidth, s.barPenWidth,
                            s.barHeight, s.barOffset, s.text2CharWidth, s.text2CharHeight, s.text2Offset,
                            s.text3CharWidth, s.text3CharHeight, s.text3Offset, s.text3ArcAngle, emblemNumber,
                            colour, s.dpi, &pixels, &w, &h);
    if (dc == nullptr) return {};
    InkRows rows{w, h, {}};
    const std::size_t stride = (static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        rows.pixels.insert(rows.pixels.end(), row, row + w);
    }
    return rows;
}

inline std::size_t inkCount(const InkRows& rows) {
    std::size_t n = 0;
    for (uint8_t v : rows.pixels) n += v != 0;
    return n;
}

}  // namespace kelvarion::test
