#include "document/raster/pixel_format.h"

#include <algorithm>
#include <unordered_map>

namespace kelvarion::document {

namespace {

using Colour = PixelFormat::Colour;

// What the mark's pixels ask of a format.
struct Needs {
    bool colour = false;   // a pixel that is not grey
    bool alpha = false;    // one not opaque
    uint8_t greyBits = 1;  // the fewest bits that hold every grey level
    std::vector<Rgba8> colours;  // the distinct ones, up to 257
};

// The fewest bits of a grey level that hold the 8-bit `v` exactly.
uint8_t greyBitsOf(uint8_t v) {
    if (v % 255 == 0) return 1;
    if (v % 85 == 0) return 2;
    if (v % 17 == 0) return 4;
    return 8;
}

uint32_t key(const Rgba8& c) {
    return static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 | static_cast<uint32_t>(c[2]) << 8 | c[3];
}

// `collect`: the distinct colours too (for a palette), each looked up once
// per run of equal pixels.
Needs needsOf(const Raster& raster, const PixelBox& box, const std::vector<Rgba8>& known, bool collect) {
    Needs needs;
    uint32_t previous = 0;
    bool havePrevious = false;
    std::unordered_map<uint32_t, bool> seen;
    for (const Rgba8& c : known) seen.emplace(key(c), true);
    for (int32_t y = box.top; y < box.bottom; ++y) {
        if (raster.bits == 16) {
            const auto* row = reinterpret_cast<const uint16_t*>(raster.row(y));
            for (int32_t x = box.left; x < box.right; ++x) {
                const uint16_t* p = row + 4 * static_cast<std::size_t>(x);
                needs.colour = needs.colour || p[0] != p[1] || p[1] != p[2];
                needs.alpha = needs.alpha || p[3] != 0xFFFF;
            }
            continue;
        }
        const uint8_t* row = raster.row(y);
        for (int32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = row + 4 * static_cast<std::size_t>(x);
            const bool grey = p[0] == p[1] && p[1] == p[2];
            needs.colour = needs.colour || !grey;
            needs.alpha = needs.alpha || p[3] != 0xFF;
            if (grey) needs.greyBits = std::max(needs.greyBits, greyBitsOf(p[0]));
            if (collect && needs.colours.size() <= 256) {
                const Rgba8 c{p[0], p[1], p[2], p[3]};
                const uint32_t k = key(c);
                if (havePrevious && k == previous) continue;
                previous = k, havePrevious = true;
                if (seen.emplace(k, true).second) needs.colours.push_back(c);
            }
        }
    }
    return needs;
}

uint8_t indexBits(std::size_t count) {
    if (count <= 2) return 1;
    if (count <= 4) return 2;
    return count <= 16 ? 4 : 8;
}

// The levels a grey format of `bits` (at most 8) has, as colours.
std::vector<Rgba8> greyLevels(uint8_t bits) {
    std::vector<Rgba8> levels;
    const int top = (1 << bits) - 1;
    for (int i = 0; i <= top; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / top);
        levels.push_back({v, v, v, 0xFF});
    }
    return levels;
}

}  // namespace

RasterOutput chooseFormat(const RasterImage& image, const PixelBox& changed, RasterKind kind) {
    const PixelFormat file = image.format;
    const bool palettes = kind != RasterKind::Jpeg;
    const bool sixteen = image.raster.bits == 16;
    // The colours the rest of the image may have: a palette's entries, a
    // low-depth grey's levels. Only when they are known is every colour
    // outside the mark's box among them, so that a palette can be made of
    // them and the mark's.
    std::vector<Rgba8> known;
    if (file.colour == Colour::Palette) known = image.palette;
    if (file.colour == Colour::Grey && file.bits <= 8 && !sixteen) known = greyLevels(file.bits);
    const bool allKnown = !known.empty() && !image.colourKey;
    const Needs needs = needsOf(image.raster, changed, known, palettes && allKnown);
    RasterOutput output;
    const std::size_t colours = known.size() + needs.colours.size();
    // The file's own format.
    const bool greyHolds = !needs.colour && (file.alpha() || !needs.alpha) &&
                           (file.bits >= 8 || needs.greyBits <= file.bits);
    if ((file.grey() && greyHolds) || file.colour == Colour::Rgba || (file.colour == Colour::Rgb && !needs.alpha) ||
        (file.colour == Colour::Palette && colours <= (std::size_t{1} << file.bits))) {
        output.format = file;
        if (file.colour == Colour::Palette) {
            output.palette = known;
            output.palette.insert(output.palette.end(), needs.colours.begin(), needs.colours.end());
        }
        return output;
    }
    // The smallest that holds them: grey of more bits, a palette, RGB(A).
    if (!needs.colour && file.grey()) {
        const bool alpha = needs.alpha || file.alpha();
        const uint8_t bits = sixteen ? 16 : alpha ? 8 : std::max(file.bits, needs.greyBits);
        output.format = {alpha ? Colour::GreyAlpha : Colour::Grey, bits};
        return output;
    }
    if (palettes && allKnown && colours <= 256) {
        output.format = {Colour::Palette, indexBits(colours)};
        // BMP palettes are of 1, 4 or 8 bits.
        if (kind == RasterKind::Bmp && output.format.bits == 2) output.format.bits = 4;
        output.palette = known;
        output.palette.insert(output.palette.end(), needs.colours.begin(), needs.colours.end());
        return output;
    }
    output.format = {needs.alpha || file.alpha() ? Colour::Rgba : Colour::Rgb, sixteen ? uint8_t{16} : uint8_t{8}};
    if (kind == RasterKind::Jpeg) output.format = {Colour::Rgb, 8};
    return output;
}

std::string PixelFormat::name() const {
    static const char* const names[] = {"greyscale", "greyscale with alpha", "palette", "RGB", "RGBA"};
    return std::to_string(bits) + "-bit " + names[static_cast<int>(colour)];
}

}  // namespace kelvarion::document
