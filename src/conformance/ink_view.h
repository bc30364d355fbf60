// An ink image as the conformance check reads it: one byte per pixel, 0 no
// ink ... 255 full ink, the top row first, at a known resolution. The check
// measures what is drawn, so it takes the pixels alone, not the description
// that made them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvarion::conformance {

struct InkView {
    const uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
    uint32_t dpi = 0;

    uint8_t at(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height) return 0;
        return pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
    }
    double pixelsPerMillimetre() const { return dpi / 25.4; }
};

}  // namespace kelvarion::conformance
