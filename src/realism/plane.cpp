#include "realism/plane.h"

#include <algorithm>
#include <cmath>

namespace kelvarion::realism {
namespace {

// Blocks of the planes this thread let go, kept for its next images.
class PlaneMemoryCache {
  public:
    ~PlaneMemoryCache() {
        for (const Block& block : blocks_) ::operator delete(block.memory);
    }
    void* take(std::size_t bytes) {
        // The smallest kept block that fits, if it is not twice too large.
        std::size_t best = blocks_.size();
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            if (blocks_[i].bytes >= bytes && blocks_[i].bytes <= 2 * bytes + 4096 &&
                (best == blocks_.size() || blocks_[i].bytes < blocks_[best].bytes)) {
                best = i;
            }
        }
        if (best == blocks_.size()) return ::operator new(bytes);
        void* memory = blocks_[best].memory;
        kept_ -= blocks_[best].bytes;
        blocks_[best] = blocks_.back();
        blocks_.pop_back();
        return memory;
    }
    // A block comes back with the size it was asked for (it may be larger:
    // a kept block that fitted); it is kept as that size.
    void give(void* memory, std::size_t bytes) noexcept {
        if (blocks_.size() < kMaxBlocks && kept_ + bytes <= kMaxBytes) {
            blocks_.push_back({memory, bytes});
            kept_ += bytes;
        } else {
            ::operator delete(memory);
        }
    }

  private:
    struct Block {
        void* memory;
        std::size_t bytes;
    };
    static constexpr std::size_t kMaxBlocks = 32;
    static constexpr std::size_t kMaxBytes = std::size_t{192} << 20;
    std::vector<Block> blocks_ = [] {
        std::vector<Block> blocks;
        blocks.reserve(kMaxBlocks);
        return blocks;
    }();
    std::size_t kept_ = 0;
};

PlaneMemoryCache& planeMemory() {
    thread_local PlaneMemoryCache cache;
    return cache;
}

// Box means along one row: a running sum, with the values beyond the ends
// counting as `outside`.
void blurRow(const float* in, float* out, int count, int radius, float outside) {
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    auto value = [&](int i) { return i < 0 || i >= count ? outside : in[i]; };
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) sum += value(i);
    int i = 0;
    // The ends, where the window reaches past the row, and the middle, where
    // it never does.
    const int middleFrom = std::min(radius, count), middleTo = count - radius - 1;
    for (; i < middleFrom; ++i) {
        out[i] = sum * scale;
        sum += value(i + radius + 1) - value(i - radius);
    }
    for (; i < middleTo; ++i) {
        out[i] = sum * scale;
        sum += in[i + radius + 1] - in[i - radius];
    }
    for (; i < count; ++i) {
        out[i] = sum * scale;
        sum += value(i + radius + 1) - value(i - radius);
    }
}

}  // namespace

void* takePlaneMemory(std::size_t bytes) { return planeMemory().take(bytes); }

void givePlaneMemory(void* memory, std::size_t bytes) noexcept { planeMemory().give(memory, bytes); }

void boxBlur(Plane& plane, int radius, float outside) {
    if (radius <= 0 || plane.values.empty()) return;
    const int w = plane.width;
    std::vector<float, PlaneAllocator<float>> out(plane.values.size());
    for (int y = 0; y < plane.height; ++y) blurRow(plane.row(y), out.data() + static_cast<std::size_t>(y) * w, w, radius, outside);
    // Columns a row at a time, for the cache: the running sums of every
    // column advance together.
    const float* rows = out.data();
    std::vector<float> sums(static_cast<std::size_t>(w), 0.0f);
    std::vector<float> outsideRow(static_cast<std::size_t>(w), outside);
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    auto rowOf = [&](int y) -> const float* {
        return y < 0 || y >= plane.height ? outsideRow.data() : rows + static_cast<std::size_t>(y) * w;
    };
    for (int y = -radius; y <= radius; ++y) {
        const float* r = rowOf(y);
        for (int x = 0; x < w; ++x) sums[x] += r[x];
    }
    for (int y = 0; y < plane.height; ++y) {
        float* o = plane.row(y);
        for (int x = 0; x < w; ++x) o[x] = sums[x] * scale;
        const float* add = rowOf(y + radius + 1);
        const float* sub = rowOf(y - radius);
        for (int x = 0; x < w; ++x) sums[x] += add[x] - sub[x];
    }
}

void approximateGaussian(Plane& plane, double sigma, float outside) {
    if (sigma < 0.3) return;
    // Three boxes of widths wl (m of them) and wl + 2 (3 - m) have the
    // variance sigma^2 (W. M. Wells, 1986).
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int m = static_cast<int>(std::floor(mIdeal + 0.5));
    for (int i = 0; i < 3; ++i) boxBlur(plane, ((i < m ? wl : wu) - 1) / 2, outside);
}

Plane smoothNoise(int width, int height, double cell, RandomKey key) {
    Plane out(width, height);
    if (width <= 0 || height <= 0) return out;
    cell = std::max(cell, 1.0);
    Random random(key);
    const double offsetX = random.uniform() * cell;
    const double offsetY = random.uniform() * cell;
    const int columns = static_cast<int>(std::floor((width + offsetX) / cell)) + 2;
    const int rows = static_cast<int>(std::floor((height + offsetY) / cell)) + 2;
    std::vector<float> lattice(static_cast<std::size_t>(columns) * rows);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            lattice[static_cast<std::size_t>(j) * columns + i] =
                pixelUniform(key.value, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
        }
    }
    // Per column: the lattice column and the smoothstep weight.
    std::vector<int> cellX(static_cast<std::size_t>(width));
    std::vector<float> weightX(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const double fx = (x + 0.5 + offsetX) / cell;
        const double ix = std::floor(fx);
        cellX[x] = static_cast<int>(ix);
        weightX[x] = smoothstep01(static_cast<float>(fx - ix));
    }
    // Each row blends two lattice rows into one, then along the row.
    std::vector<float> line(static_cast<std::size_t>(columns));
    std::vector<float> rise(static_cast<std::size_t>(columns));
    for (int y = 0; y < height; ++y) {
        const double fy = (y + 0.5 + offsetY) / cell;
        const double iy = std::floor(fy);
        const float wy = smoothstep01(static_cast<float>(fy - iy));
        const float* top = lattice.data() + static_cast<std::size_t>(iy) * columns;
        const float* bottom = top + columns;
        for (int i = 0; i < columns; ++i) line[i] = top[i] + (bottom[i] - top[i]) * wy;
        for (int i = 0; i + 1 < columns; ++i) rise[i] = line[i + 1] - line[i];
        float* o = out.row(y);
        for (int x = 0; x < width; ++x) o[x] = line[cellX[x]] + rise[cellX[x]] * weightX[x];
    }
    return out;
}

Plane upsample(const Plane& coarse, int step, int width, int height) {
    Plane out(width, height);
    // Coarse sample (i, j) lies at the centre of fine pixel (i * step, j * step).
    const float scale = 1.0f / static_cast<float>(step);
    std::vector<int> cellX(static_cast<std::size_t>(width));
    std::vector<float> weightX(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        cellX[x] = std::min(x / step, coarse.width - 2);
        weightX[x] = static_cast<float>(x - cellX[x] * step) * scale;
    }
    std::vector<float> line(static_cast<std::size_t>(coarse.width));
    for (int y = 0; y < height; ++y) {
        const int j = std::min(y / step, coarse.height - 2);
        const float wy = static_cast<float>(y - j * step) * scale;
        const float* top = coarse.row(j);
        const float* bottom = coarse.row(j + 1);
        for (int i = 0; i < coarse.width; ++i) line[i] = top[i] + (bottom[i] - top[i]) * wy;
        float* o = out.row(y);
        for (int x = 0; x < width; ++x) {
            const int i = cellX[x];
            o[x] = line[i] + (line[i + 1] - line[i]) * weightX[x];
        }
    }
    return out;
}

Plane fractalNoise(int width, int height, double cell, int octaves, RandomKey key) {
    Plane sum = smoothNoise(width, height, cell, key.derive(0));
    float weight = 1.0f;
    float total = 1.0f;
    for (int octave = 1; octave < octaves; ++octave) {
        cell /= 2.0;
        weight *= 0.5f;
        total += weight;
        const Plane layer = smoothNoise(width, height, cell, key.derive(static_cast<uint64_t>(octave)));
        for (std::size_t i = 0; i < sum.values.size(); ++i) sum.values[i] += weight * layer.values[i];
    }
    const float scale = 1.0f / total;
    for (float& v : sum.values) v *= scale;
    return sum;
}

void resample(const Plane& source, const Homography& outputToSource, Plane& out, float outside) {
    const auto& m = outputToSource.matrix();
    const int sw = source.width;
    const int sh = source.height;
    auto sample = [&](int ix, int iy) { return ix < 0 || iy < 0 || ix >= sw || iy >= sh ? outside : source.at(ix, iy); };
    // Only the output pixels within the bounds of the source's picture are
    // sampled (the picture's corners mapped; the map keeps lines straight).
    const std::vector<Point> corners = outputToSource.inverse().map(std::vector<Point>{
        {-1.0, -1.0}, {sw + 1.0, -1.0}, {sw + 1.0, sh + 1.0}, {-1.0, sh + 1.0}});
    const Box box = boundsOf(corners);
    const int fromX = static_cast<int>(std::clamp(std::floor(box.left), 0.0, static_cast<double>(out.width)));
    const int toX = static_cast<int>(std::clamp(std::ceil(box.right), 0.0, static_cast<double>(out.width)));
    const int fromY = static_cast<int>(std::clamp(std::floor(box.top), 0.0, static_cast<double>(out.height)));
    const int toY = static_cast<int>(std::clamp(std::ceil(box.bottom), 0.0, static_cast<double>(out.height)));
    for (int y = 0; y < out.height; ++y) {
        float* o = out.row(y);
        if (y < fromY || y >= toY) {
            std::fill(o, o + out.width, outside);
            continue;
        }
        std::fill(o, o + fromX, outside);
        std::fill(o + toX, o + out.width, outside);
        // The source position (in pixel-index space, centres at integers)
        // exactly every kSpan pixels and in 16.16 fixed point between: over
        // a span the map is as good as straight (the worst perspective the
        // stage makes bends it by a thousandth of a pixel there).
        constexpr int kSpan = 8;
        const double py = y + 0.5;
        auto sourceAt = [&](int x, double& sx, double& sy) {
            const double px = x + 0.5;
            const double w = m[6] * px + m[7] * py + m[8];
            sx = (m[0] * px + m[1] * py + m[2]) / w - 0.5;
            sy = (m[3] * px + m[4] * py + m[5]) / w - 0.5;
        };
        double sx0, sy0;
        sourceAt(fromX, sx0, sy0);
        for (int x0 = fromX; x0 < toX; x0 += kSpan) {
            const int x1 = std::min(x0 + kSpan, toX);
            double sx1, sy1;
            sourceAt(x0 + kSpan, sx1, sy1);
            // Fixed point from one below the picture, so that every value
            // the span needs is positive (the span starts within a pixel of
            // the picture's bounds box, and moves at most a few pixels a step).
            constexpr double kOne = 65536.0;
            auto fixed = [&](double v) {
                return static_cast<int64_t>(std::floor(std::clamp(v, -1e6, 1e6) * kOne + 0.5));
            };
            int64_t fx = fixed(sx0), fy = fixed(sy0);
            const int64_t dx = (fixed(sx1) - fx) / kSpan, dy = (fixed(sy1) - fy) / kSpan;
            for (int x = x0; x < x1; ++x, fx += dx, fy += dy) {
                // Arithmetic shifts: floor for negative values too.
                const int64_t ix = fx >> 16, iy = fy >> 16;
                if (ix < -1 || iy < -1 || ix >= sw || iy >= sh) {
                    o[x] = outside;
                    continue;
                }
                const float tx = static_cast<float>(fx & 0xFFFF) * (1.0f / 65536.0f);
                const float ty = static_cast<float>(fy & 0xFFFF) * (1.0f / 65536.0f);
                float a, b, c, d;
                if (ix >= 0 && iy >= 0 && ix + 1 < sw && iy + 1 < sh) {
                    const float* r0 = source.row(static_cast<int>(iy)) + ix;
                    const float* r1 = r0 + sw;
                    a = r0[0], b = r0[1], c = r1[0], d = r1[1];
                } else {
                    const int jx = static_cast<int>(ix), jy = static_cast<int>(iy);
                    a = sample(jx, jy), b = sample(jx + 1, jy), c = sample(jx, jy + 1), d = sample(jx + 1, jy + 1);
                }
                const float upper = a + (b - a) * tx;
                const float lower = c + (d - c) * tx;
                o[x] = upper + (lower - upper) * ty;
            }
            sx0 = sx1;
            sy0 = sy1;
        }
    }
}

}  // namespace kelvarion::realism
