// Counter-based random numbers. Every draw is a pure function of a key and a
// counter, so what an image looks like depends on the data set's seed and the
// image's number alone: never on the thread that draws it, nor on how many
// images were drawn before it.
//
//     Random random(RandomKey::of(seed).derive(imageIndex).derive(kStageRotation));
//     double angle = random.range(-30.0, 30.0);
#pragma once

#include <cstdint>

namespace kelvarion::realism {

// SplitMix64's output function: a bijection of 64-bit words. Fed the
// counter sequence key + n * golden it is SplitMix64 itself, whose outputs
// pass BigCrush.
constexpr uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

inline constexpr uint64_t kGolden = 0x9E3779B97F4A7C15u;

// The key of one family of draws; derive() gives the key of a part of it
// (an image of a data set, an effect of an image), independent of the
// parent's other parts.
struct RandomKey {
    uint64_t value = 0;

    static constexpr RandomKey of(uint64_t seed) { return {mix64(seed + kGolden)}; }
    constexpr RandomKey derive(uint64_t part) const { return {mix64(value ^ mix64(part * kGolden + 0x632BE59BD9B4E019u))}; }
};

// A stream of draws under one key: draw n is mix64(key + (n + 1) * golden).
class Random {
  public:
    explicit constexpr Random(RandomKey key) : key_(key.value) {}

    constexpr uint64_t next() {
        ++counter_;
        return mix64(key_ + counter_ * kGolden);
    }
    // Uniform in [0, 1), in steps of 2^-53.
    constexpr double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    constexpr double range(double low, double high) { return low + (high - low) * uniform(); }
    // Uniform in 0 .. count - 1 (count >= 1; the bias is below 2^-32).
    constexpr uint32_t below(uint32_t count) {
        return static_cast<uint32_t>(((next() >> 32) * static_cast<uint64_t>(count)) >> 32);
    }
    constexpr bool chance(double probability) { return uniform() < probability; }
    // Close to a standard normal: four uniforms summed (Irwin-Hall), scaled to
    // variance 1 and bounded by +-3.46. No logarithm or cosine decides a pixel.
    constexpr double normal() {
        const double sum = uniform() + uniform() + uniform() + uniform();
        return (sum - 2.0) * 1.7320508075688772;
    }
    // -1 or +1.
    constexpr double sign() { return (next() >> 63) != 0 ? -1.0 : 1.0; }

  private:
    uint64_t key_;
    uint64_t counter_ = 0;
};

// A hash of a pixel's position under a key: the texture noises (grain,
// speckles, sensor noise) look each pixel's value up instead of drawing it
// in turn, so any part of an image can be made in any order.
constexpr uint32_t pixelHash(uint64_t key, uint32_t x, uint32_t y) {
    return static_cast<uint32_t>(mix64(key + ((static_cast<uint64_t>(y) << 32) | x) * kGolden) >> 32);
}

// The hash as a value in [0, 1).
constexpr float pixelUniform(uint64_t key, uint32_t x, uint32_t y) {
    return static_cast<float>(pixelHash(key, x, y) >> 8) * 0x1.0p-24f;
}

}  // namespace kelvarion::realism
