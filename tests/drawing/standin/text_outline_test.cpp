// The scan conversion under TextOutW: which pixels a closed outline inks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "standin/objects.h"
#include "standin/raster/span_writer.h"
#include "standin/text/outline_filler.h"

namespace kelvarion::standin {
namespace {

class Filler : public ::testing::Test {
protected:
    void SetUp() override { bitmap_ = createBitmap(20, 20, true, 32, nullptr, 0); }
    void TearDown() override {
        unregisterObject(bitmap_);
        delete bitmap_;
    }

    void polygon(const std::vector<PointD>& points) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            filler_.addLine(points[i], points[(i + 1) % points.size()]);
        }
    }
    // Fills and returns the picture as rows of '#' (inked) and '.'.
    std::vector<std::string> fill(bool evenOdd = false) {
        filler_.fill(evenOdd, SpanWriter(*bitmap_, RGB(0, 0, 0)));
        std::vector<std::string> rows;
        for (int y = 0; y < bitmap_->height; ++y) {
            std::string row;
            for (int x = 0; x < bitmap_->width; ++x) row += readPixel(*bitmap_, x, y) == 0 ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    void start(int width = 20, int height = 20) {
        unregisterObject(bitmap_);
        delete bitmap_;
        bitmap_ = createBitmap(width, height, true, 32, nullptr, 0);
        const SpanWriter paper(*bitmap_, RGB(255, 255, 255));
        for (int y = 0; y < height; ++y) paper.fillRow(y, 0, width);
        filler_.reset(width, height);
    }

    Bitmap* bitmap_ = nullptr;
    OutlineFiller filler_;
};

TEST_F(Filler, APixelIsInkedWhenItsCentreIsInside) {
    start(6, 6);
    // Centres at 1.5 lie on the left and top edges (inside); those at 4.5 on
    // the right and bottom ones (outside).
    polygon({{1.5, 1.5}, {4.5, 1.5}, {4.5, 4.5}, {1.5, 4.5}});
    EXPECT_EQ(fill(), (std::vector<std::string>{"......", ".###..", ".###..", ".###..", "......", "......"}));
    // A triangle: the slanted edge passes through the centres of the
    // diagonal, which lie on its right and stay white.
    start(6, 6);
    polygon({{0, 0}, {6, 6}, {0, 6}});
    EXPECT_EQ(fill(), (std::vector<std::string>{"......", "#.....", "##....", "###...", "####..", "#####."}));
}

TEST_F(Filler, HolesFollowTheWindingRule) {
    const std::vector<PointD> outer{{2, 2}, {18, 2}, {18, 18}, {2, 18}};
    const std::vector<PointD> sameWay{{6, 6}, {14, 6}, {14, 14}, {6, 14}};
    const std::vector<PointD> reversed{{6, 6}, {6, 14}, {14, 14}, {14, 6}};
    // Nonzero: a reversed inner contour is a hole, one turning the same way is not.
    start();
    polygon(outer);
    polygon(reversed);
    EXPECT_EQ(fill()[10], "..####........####..");
    start();
    polygon(outer);
    polygon(sameWay);
    EXPECT_EQ(fill()[10], "..################..");
    // Even-odd: any inner contour is a hole.
    start();
    polygon(outer);
    polygon(sameWay);
    EXPECT_EQ(fill(true)[10], "..####........####..");
}

TEST_F(Filler, OutlinesFarLargerThanTheBitmapAreClippedNotLost) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const double size : {1e3, 1e6, 1e12, 1e300}) {
        SCOPED_TRACE(size);
        // Its right, top and bottom edges far outside: the left half is inked.
        start();
        polygon({{10, -size}, {10 + size, -size}, {10 + size, size}, {10, size}});
        const auto rows = fill();
        for (const auto& row : rows) ASSERT_EQ(row, "..........##########");
        // Curves far outside change only the rows their chords cross.
        start();
        filler_.addLine({-size, 5}, {-size, 15});
        filler_.addCubic({-size, 15}, {size, 15}, {size, 15}, {size, 15.2});
        filler_.addQuadratic({size, 15.2}, {size, 5}, {size, 4.8});
        filler_.addLine({size, 4.8}, {-size, 5});
        const auto band = fill();
        EXPECT_EQ(band[4], "....................");
        EXPECT_EQ(band[10], "####################");
    }
    // Non-finite points are ignored rather than turned into integers.
    start();
    polygon({{2, 2}, {inf, 2}, {std::nan(""), 9}, {2, 9}});
    fill();
}

TEST_F(Filler, CurvesAreFlattenedCloselyEnough) {
    start(20, 20);
    // A circle of radius 8 about (10, 10) from four quarter cubics.
    const double k = 8 * 0.5522847498;
    filler_.addCubic({18, 10}, {18, 10 + k}, {10 + k, 18}, {10, 18});
    filler_.addCubic({10, 18}, {10 - k, 18}, {2, 10 + k}, {2, 10});
    filler_.addCubic({2, 10}, {2, 10 - k}, {10 - k, 2}, {10, 2});
    filler_.addCubic({10, 2}, {10 + k, 2}, {18, 10 - k}, {18, 10});
    const auto rows = fill();
    int inked = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const double d = std::hypot(x + 0.5 - 10, y + 0.5 - 10);
            const bool on = rows[y][x] == '#';
            inked += on;
            if (d < 7.8) {
                EXPECT_TRUE(on) << x << "," << y;
            }
            if (d > 8.2) {
                EXPECT_FALSE(on) << x << "," << y;
            }
        }
    }
    EXPECT_NEAR(inked, 3.14159 * 64, 8);
}

}  // namespace
}  // namespace kelvarion::standin
