// An 80 mm round seal at 300 dpi as the store's benchmarks save it: 945 x
// 945 ink levels (rows 948 bytes apart), a ring and a sparse fill.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvarion::test {

inline constexpr int kRingSealSide = 945;

inline std::vector<uint8_t> ringSealImage() {
    constexpr int kStride = 948;
    std::vector<uint8_t> pixels(kStride * kRingSealSide, 0);
    for (int y = 0; y < kRingSealSide; ++y) {
        for (int x = 0; x < kRingSealSide; ++x) {
            const double r = std::hypot(x - 472.0, y - 472.0);
            if (r < 470 && (r > 440 || (x + y) % 7 == 0)) pixels[y * kStride + x] = 255;
        }
    }
    return pixels;
}

}  // namespace kelvarion::test
