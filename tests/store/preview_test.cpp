// The 64 x 64 preview: placement of small images, area-weighted reduction
// of large ones, and agreement bit for bit with a plain evaluation of the
// reduction rules.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "store/preview.h"

namespace kelvarion::store {
namespace {

// An image with rows padded to 4 bytes; pixel(x, y) is row y in memory.
struct Image {
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> pixels;

    // The initialiser of pixels calls stride(), which reads width, so width must stay declared
    // before pixels: members are initialised in declaration order. The extra byte keeps the vector
    // from being empty even when a side is 0.
    Image(uint32_t w, uint32_t h) : width(w), height(h), pixels(stride() * h + 1, 0) {}
    // Rounds up to a multiple of 4: a width of 10 gives 13 / 4 * 4 = 12, and 64 stays 64.
    std::size_t stride() const { return (width + 3) / 4 * 4; }
    uint8_t& at(uint32_t x, uint32_t y) { return pixels[y * stride() + x]; }
    Preview preview() const { return computePreview(pixels.data(), width, height); }
};

// A fixed seed gives the same image on every run, so a failure can be repeated. Row padding is not
// filled and stays 0.
Image randomImage(uint32_t w, uint32_t h, unsigned seed) {
    Image image(w, h);
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) image.at(x, y) = static_cast<uint8_t>(random());
    }
    return image;
}

uint8_t previewAt(const Preview& p, int column, int row) { return p[row * 64 + column]; }

// Every preview byte evaluated one by one from the reduction rules, with
// every source pixel outside the image read as 0.
Preview referencePreview(const Image& image) {
    // Signed 64-bit coordinates let a span reach to the left of or above the image without
    // wrapping round to a huge index.
    const auto source = [&](int64_t x, int64_t y) -> double {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0.0;
        return image.pixels[static_cast<std::size_t>(y) * image.stride() + x];
    };
    // The spans are taken from buildSpanTables and not worked out again, so this reference checks
    // how spans are applied to pixels, not the spans themselves.
    const SpanTables spans = buildSpanTables(image.width, image.height);
    Preview result{};
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            const PreviewSpan col = spans.columns[c];
            const PreviewSpan row = spans.rows[r];
            // A last row of negligible weight is left out of the averages altogether, which
            // changes how the final entry is weighted below.
            const int64_t lastRow = row.lastWeight < 1e-6 ? row.last - 1 : row.last;
            // Covered length in source pixels. With first 3 at weight 0.875 and last 6 at weight
            // 0.25, it is 6.25 - 4 + 0.875 = 3.125. The grouping is part of the rule: another
            // order of additions could round differently and break the bit-for-bit match.
            const double columnLength =
                ((static_cast<double>(col.last) + col.lastWeight) - static_cast<double>(col.first + 1)) +
                col.firstWeight;
            std::vector<double> averages;
            for (int64_t y = row.first; y <= lastRow; ++y) {
                double sum = source(col.first, y) * col.firstWeight;
                for (int64_t x = col.first + 1; x <= col.last - 1; ++x) sum += source(x, y);
                if (col.lastWeight > 1e-6) sum += source(col.last, y) * col.lastWeight;
                averages.push_back(sum / columnLength);
            }
            // The edge rows are added before the middle ones, because the order of floating-point
            // additions affects the last bits of the sum.
            double value = averages.front() * row.firstWeight;
            if (lastRow == row.last) value += averages.back() * row.lastWeight;
            for (std::size_t i = 1; i + 1 < averages.size(); ++i) value += averages[i];
            // With the last row left out, the final average belongs to a fully covered row. The
            // loop above stops short of it, so it is added here at weight 1.
            if (lastRow != row.last && averages.size() > 1) value += averages.back();
            const double rowLength =
                ((static_cast<double>(row.last) + row.lastWeight) - static_cast<double>(row.first + 1)) +
                row.firstWeight;
            value /= rowLength;
            // The cast drops the fraction, so a mean of 254.99 becomes 254.
            result[r * 64 + c] = value > 255.0 ? 255 : static_cast<uint8_t>(static_cast<int>(value));
        }
    }
    return result;
}

// Small images are copied unscaled. The margins are (64 - 10) / 2 = 27 columns and (64 - 20) / 2 =
// 22 rows, so the image fills columns 27 to 36 and rows 22 to 41.
TEST(PreviewTest, SmallImageSitsInTheMiddle) {
    const Image image = randomImage(10, 20, 1);
    const Preview p = image.preview();
    const Image& source = image;
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            const bool inside = c >= 27 && c <= 36 && r >= 22 && r <= 41;
            const uint8_t expected =
                inside ? source.pixels[static_cast<std::size_t>(r - 22) * source.stride() + (c - 27)] : 0;
            ASSERT_EQ(previewAt(p, c, r), expected) << c << "," << r;
        }
    }
}

TEST(PreviewTest, OddMarginPixelGoesToTheHighSide) {
    Image image(63, 63);
    // This fills the padding too. Rows of 63 pixels take 64 bytes, so code that read the padding
    // as a pixel would put 255 in column 63, where 0 is expected.
    for (auto& v : image.pixels) v = 255;
    const Preview p = image.preview();
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            ASSERT_EQ(previewAt(p, c, r), c < 63 && r < 63 ? 255 : 0) << c << "," << r;
        }
    }
}

TEST(PreviewTest, HalfScaleIsTheTruncatedMeanOfTwoByTwoBlocks) {
    Image image = randomImage(128, 128, 2);
    const Preview p = image.preview();
    for (uint32_t r = 0; r < 64; ++r) {
        for (uint32_t c = 0; c < 64; ++c) {
            // Integer division matches the truncation in the preview: a block summing to 7 gives
            // 1, not 2.
            const int sum = image.at(2 * c, 2 * r) + image.at(2 * c + 1, 2 * r) +
                            image.at(2 * c, 2 * r + 1) + image.at(2 * c + 1, 2 * r + 1);
            ASSERT_EQ(previewAt(p, c, r), sum / 4) << c << "," << r;
        }
    }
}

TEST(PreviewTest, WideImageIsCentredVertically) {
    // The scale is 64 / 200 = 0.32, so the height becomes 32 rows with a margin of (64 - 32) / 2 =
    // 16, filling rows 16 to 47. Column 1 starts at source position 3.125, which leaves 0.875 of
    // pixel 3.
    const SpanTables spans = buildSpanTables(200, 100);
    EXPECT_EQ(spans.columns[0].first, 0);
    EXPECT_DOUBLE_EQ(spans.columns[1].firstWeight, 0.875);  // 1 / 0.32 = 3.125 per column
    EXPECT_EQ(spans.rows[16].first, 0);                     // oy = 16

    Image image(200, 100);
    for (auto& v : image.pixels) v = 255;
    const Preview p = image.preview();
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            if (r >= 16 && r <= 47) {
                // Rounding in the weighted sums may leave a value just under 255, which truncates
                // to 254.
                ASSERT_GE(previewAt(p, c, r), 254) << c << "," << r;
            } else {
                ASSERT_EQ(previewAt(p, c, r), 0) << c << "," << r;
            }
        }
    }
}

TEST(PreviewTest, EmptyImageGivesEmptyPreview) {
    const Preview zero{};
    // The pixel pointer is null, so a zero width or height has to be noticed before any pixel is
    // read.
    EXPECT_EQ(computePreview(nullptr, 0, 0), zero);
    EXPECT_EQ(computePreview(nullptr, 0, 50), zero);
    EXPECT_EQ(computePreview(nullptr, 50, 0), zero);
    EXPECT_EQ(computePreview(nullptr, 1000, 0), zero);
}

TEST(PreviewTest, ReductionMatchesRulesBitForBit) {
    struct Size {
        uint32_t width, height;
    };
    // Tall and wide, odd and even, shapes with spans of every fraction, and
    // the size of a 80 mm seal at 300 dpi.
    const Size sizes[] = {{65, 65}, {64, 65}, {65, 10}, {200, 100}, {100, 200}, {127, 333},
                          {1, 1000}, {1000, 1}, {945, 945}, {3, 70}};
    unsigned seed = 10;
    for (const Size s : sizes) {
        const Image image = randomImage(s.width, s.height, seed++);
        const Preview expected = referencePreview(image);
        const Preview actual = image.preview();
        for (std::size_t i = 0; i < kPreviewSize; ++i) {
            ASSERT_EQ(actual[i], expected[i]) << s.width << "x" << s.height << " at " << i;
        }
    }
}

}  // namespace
}  // namespace kelvarion::store
