// One channel of an image in floating point, and the filters the effects are
// built from: box blurs, smooth noise and resampling through a homography.
// Every filter adds and multiplies in a fixed order, so its result is the
// same bits on every machine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "realism/homography.h"
#include "realism/random.h"

namespace kelvarion::realism {

// Plane memory from a small cache of the thread's own: an image's planes
// are of a few sizes, made and dropped for every image, and fresh pages
// from the system (faulted in, zeroed, given back) cost more than the work
// done on them.
void* takePlaneMemory(std::size_t bytes);
void givePlaneMemory(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct PlaneAllocator {
    using value_type = T;
    PlaneAllocator() = default;
    template <typename U>
    PlaneAllocator(const PlaneAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(takePlaneMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { givePlaneMemory(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PlaneAllocator<U>&) const { return true; }
};

struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float, PlaneAllocator<float>> values;  // the top row first

    Plane() = default;
    Plane(int w, int h, float fill = 0.0f) : width(w), height(h), values(static_cast<std::size_t>(w) * h, fill) {}

    float* row(int y) { return values.data() + static_cast<std::size_t>(y) * width; }
    const float* row(int y) const { return values.data() + static_cast<std::size_t>(y) * width; }
    float& at(int x, int y) { return row(y)[x]; }
    float at(int x, int y) const { return row(y)[x]; }
};

// The mean of the (2r + 1) x (2r + 1) square around each pixel, the area
// outside the plane counting as `outside`. A radius of 0 leaves the plane.
void boxBlur(Plane& plane, int radius, float outside = 0.0f);

// Three box blurs of the radii that together come closest to a Gaussian of
// standard deviation `sigma` pixels (Wells' rule); below 0.3 nothing.
void approximateGaussian(Plane& plane, double sigma, float outside = 0.0f);

// Smooth value noise in [0, 1): random values on a lattice `cell` pixels
// apart, blended between with smoothstep weights. The lattice starts at a
// random offset, so that planes of one key but different sizes agree where
// they overlap only by chance.
Plane smoothNoise(int width, int height, double cell, RandomKey key);

// A plane of width x height from one `step` times coarser, whose sample
// (i, j) stands for fine pixel (i * step, j * step), blended bilinearly.
// The coarse plane has coarseSize(width, step) x coarseSize(height, step)
// samples.
inline int coarseSize(int fine, int step) { return (fine - 1) / step + 2; }
Plane upsample(const Plane& coarse, int step, int width, int height);

// Noise of several octaves (cell, cell / 2, ...), each of half the weight
// of the one before, normalised to [0, 1).
Plane fractalNoise(int width, int height, double cell, int octaves, RandomKey key);

// out(p) = source(outputToSource(p)), sampled bilinearly at each output
// pixel's centre; what falls outside the source is `outside`.
void resample(const Plane& source, const Homography& outputToSource, Plane& out, float outside = 0.0f);

// min and max, not comparisons and branches, so that loops vectorise (NaN
// never reaches them).
inline float clampTo(float v, float low, float high) { return std::min(std::max(v, low), high); }
inline float clamp01(float v) { return clampTo(v, 0.0f, 1.0f); }
inline float smoothstep01(float t) {
    t = clamp01(t);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace kelvarion::realism
