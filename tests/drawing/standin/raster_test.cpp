// The pixel rules of the drawing layer, checked on pixels: one-pixel and
// wide lines, Rectangle and Ellipse, FillRect, SetPixelV / GetPixel on each
// depth, clipping of huge coordinates, and refused handles.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "standin/standin_gdi.h"
#include "support/standin_canvas.h"

namespace kelvarion::standin {
namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = test::kCanvasRed;
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

using Background = test::StandinCanvas::Paper;

// The backend's canvas with the checks of these tests.
class Canvas : public test::StandinCanvas {
public:
    Canvas(int width, int height, int bits, Background background = Background::White)
        : StandinCanvas(width, height, bits, background) {}

    bool inked(int x, int y) const { return at(x, y) == kBlack; }

    // "" when every pixel has the expected colour, else how many do not and
    // where the first few are.
    std::string differences(const std::function<COLORREF(int, int)>& expected) const {
        std::ostringstream out;
        int count = 0;
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                const COLORREF want = expected(x, y), got = at(x, y);
                if (want == got) continue;
                if (++count <= 5) {
                    out << " (" << x << "," << y << ") is " << std::hex << got << " not " << want
                        << std::dec;
                }
            }
        }
        if (count == 0) return {};
        return std::to_string(count) + " pixels differ:" + out.str();
    }
    // Shorthand for a two-colour expectation.
    std::string inkedExactly(const std::function<bool(int, int)>& ink) const {
        return differences([&](int x, int y) { return ink(x, y) ? kBlack : kWhite; });
    }

};

void line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

using Pixels = std::vector<std::pair<int, int>>;

bool contains(const Pixels& pixels, int x, int y) {
    for (const auto& [px, py] : pixels) {
        if (px == x && py == y) return true;
    }
    return false;
}

// --- One-pixel lines ------------------------------------------------------

struct HairlineCase {
    const char* name;
    int x0, y0, x1, y1;
    Pixels pixels;  // exactly the pixels drawn
};

// Each line lights one pixel per column (x-major) or row (y-major), the one
// nearest the exact line, from the start up to but not including the end;
// exactly halfway, the upper (x-major) or left (y-major) pixel, whichever
// way the line runs.
const HairlineCase kHairlines[] = {
    {"horizontal", 2, 3, 7, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
    {"horizontal leftwards", 7, 3, 2, 3, {{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}}},
    {"vertical", 4, 1, 4, 5, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
    {"vertical upwards", 4, 5, 4, 1, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
    {"diagonal", 1, 1, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    {"anti-diagonal", 5, 1, 1, 5, {{5, 1}, {4, 2}, {3, 3}, {2, 4}}},
    {"shallow, ties taken upward", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
    {"shallow reversed, ties taken upward", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
    {"steep, ties taken left",
     10, 10, 13, 20,
     {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {11, 14}, {11, 15}, {12, 16}, {12, 17}, {12, 18}, {13, 19}}},
    {"steep reversed", 13, 20, 10, 10,
     {{13, 20}, {13, 19}, {12, 18}, {12, 17}, {12, 16}, {11, 15}, {11, 14}, {11, 13}, {11, 12}, {10, 11}}},
    {"a point draws nothing", 6, 6, 6, 6, {}},
};

TEST(RasterHairline, LightsTheNearestPixelsAndLeavesOutTheEnd) {
    for (int width : {0, 1}) {
        for (const HairlineCase& c : kHairlines) {
            SCOPED_TRACE(std::string(c.name) + ", pen width " + std::to_string(width));
            Canvas canvas(24, 24, 1);
            canvas.usePen(width);
            line(canvas.dc(), c.x0, c.y0, c.x1, c.y1);
            EXPECT_EQ(canvas.inkedExactly([&](int x, int y) { return contains(c.pixels, x, y); }), "");
        }
    }
}

// The exact pixel of step i of a line by rational arithmetic: the minor
// coordinate nearest to the line, the smaller one at a tie.
Pixels referenceHairline(int x0, int y0, int x1, int y1) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = std::llabs(xMajor ? dx : dy), m = std::llabs(xMajor ? dy : dx);
    const int64_t su = (xMajor ? dx : dy) < 0 ? -1 : 1, sv = (xMajor ? dy : dx) < 0 ? -1 : 1;
    Pixels pixels;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = i * m / n;  // the exact offset lies in [k, k + 1)
        const int64_t twice = 2 * i * m - (2 * k + 1) * n;  // < 0: nearer k
        const int64_t offset = twice < 0 ? k : twice > 0 ? k + 1 : (sv > 0 ? k : k + 1);
        const int64_t u = (xMajor ? x0 : y0) + su * i, v = (xMajor ? y0 : x0) + sv * offset;
        pixels.emplace_back(static_cast<int>(xMajor ? u : v), static_cast<int>(xMajor ? v : u));
    }
    return pixels;
}

TEST(RasterHairline, MatchesTheNearestPixelRuleInEveryDirection) {
    // Lines from the centre to every point of a border, and partly outside.
    Canvas canvas(40, 40, 1);
    canvas.usePen(1);
    for (int t = -25; t <= 65; t += 3) {
        for (const auto& [x1, y1] : Pixels{{t, -25}, {t, 65}, {-25, t}, {65, t}}) {
            SCOPED_TRACE("to (" + std::to_string(x1) + "," + std::to_string(y1) + ")");
            const RECT all{0, 0, 40, 40};
            FillRect(canvas.dc(), &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            line(canvas.dc(), 17, 21, x1, y1);
            const Pixels expected = referenceHairline(17, 21, x1, y1);
            ASSERT_EQ(canvas.inkedExactly([&](int x, int y) { return contains(expected, x, y); }), "");
        }
    }
}

TEST(RasterHairline, APolylineContinuesFromTheCurrentPosition) {
    Canvas canvas(16, 16, 1);
    POINT previous{-1, -1};
    EXPECT_TRUE(MoveToEx(canvas.dc(), 2, 2, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    EXPECT_TRUE(LineTo(canvas.dc(), 6, 2));
    EXPECT_TRUE(LineTo(canvas.dc(), 6, 5));
    EXPECT_TRUE(MoveToEx(canvas.dc(), 0, 0, &previous));
    EXPECT_EQ(previous.x, 6);
    EXPECT_EQ(previous.y, 5);
    const Pixels drawn{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 3}, {6, 4}};
    EXPECT_EQ(canvas.inkedExactly([&](int x, int y) { return contains(drawn, x, y); }), "");
}

// --- Wide strokes ------------------------------------------------------------

TEST(RasterStroke, AHorizontalWidth20SegmentIsTwentyRowsWithRoundEnds) {
    Canvas canvas(200, 100, 1);
    canvas.usePen(20);
    line(canvas.dc(), 50, 50, 150, 50);
    // Rows 40-59 (centres 40.5 ... 59.5 within 10 of y = 50); the end
    // point itself is drawn, with a half disc beyond it.
    EXPECT_FALSE(canvas.inked(100, 39));
    EXPECT_TRUE(canvas.inked(100, 40));
    EXPECT_TRUE(canvas.inked(100, 59));
    EXPECT_FALSE(canvas.inked(100, 60));
    EXPECT_TRUE(canvas.inked(40, 50));   // centre 40.5: 9.5 left of the start
    EXPECT_FALSE(canvas.inked(39, 50));  // 10.5
    EXPECT_TRUE(canvas.inked(159, 50));  // 9.5 right of the end
    EXPECT_FALSE(canvas.inked(160, 50));
    EXPECT_FALSE(canvas.inked(42, 42));  // (42.5, 42.5) is 10.6 from (50, 50)
    EXPECT_TRUE(canvas.inked(43, 43));   // 9.2
}

TEST(RasterStroke, AnOddPenStrokesThroughPixelCentres) {
    // Pen 21 on y = 50 (measured with GDI): rows 40-60, the path through the
    // centres at 50.5 (not rows 39-60 of a path on the pixel edge y = 50).
    Canvas canvas(100, 100, 1);
    canvas.usePen(21);
    line(canvas.dc(), 30, 50, 70, 50);
    EXPECT_FALSE(canvas.inked(50, 39));
    EXPECT_TRUE(canvas.inked(50, 40));
    EXPECT_TRUE(canvas.inked(50, 60));
    EXPECT_FALSE(canvas.inked(50, 61));
}

// Strokes measured on GDI (under Wine): the rows of a column, and whole
// runs of rows, of slanted strokes of odd and even pens.
TEST(RasterStroke, ASlantedWideLineIsGdisStroke) {
    struct Column {
        int x1, y1, x2, y2, pen, column, first, last;
    };
    // The line passes row 104 (then 96) at column 180; an odd pen's extra
    // row falls on the side its corners are rounded out to.
    const Column columns[] = {
        {20, 100, 380, 109, 3, 180, 102, 105}, {20, 100, 380, 91, 3, 180, 95, 98},
        {380, 100, 20, 109, 3, 180, 104, 107}, {20, 100, 380, 109, 4, 180, 102, 106},
        {20, 100, 380, 109, 6, 180, 101, 107}, {100, 20, 109, 380, 5, 180, 102, 107},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2 << " pen " << c.pen);
        Canvas canvas(400, 400, 1);
        canvas.usePen(c.pen);
        line(canvas.dc(), c.x1, c.y1, c.x2, c.y2);
        const bool steep = std::abs(c.y2 - c.y1) > std::abs(c.x2 - c.x1);
        for (int v = c.first - 2; v <= c.last + 2; ++v) {
            const bool inked = steep ? canvas.inked(v, c.column) : canvas.inked(c.column, v);
            EXPECT_EQ(inked, v >= c.first && v <= c.last) << v;
        }
    }

    // Pen 4 from (139, 87) to (65, 131): rows 92-101, first and last pixel.
    const int runs[][3] = {{92, 127, 135}, {93, 125, 134}, {94, 123, 132}, {95, 122, 130}, {96, 120, 129},
                           {97, 118, 127}, {98, 117, 125}, {99, 115, 124}, {100, 113, 122}, {101, 112, 120}};
    Canvas canvas(200, 200, 1);
    canvas.usePen(4);
    line(canvas.dc(), 139, 87, 65, 131);
    for (const auto& r : runs) {
        for (int x = r[1] - 2; x <= r[2] + 2; ++x) EXPECT_EQ(canvas.inked(x, r[0]), x >= r[1] && x <= r[2]) << x << "," << r[0];
    }
}

TEST(RasterStroke, AStrokeIsTheSameDrawnEitherWay) {
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        std::uniform_int_distribution<int> at(10, 190), pen(2, 25);
        const int x1 = at(random), y1 = at(random), x2 = at(random), y2 = at(random), w = pen(random);
        Canvas forth(200, 200, 1), back(200, 200, 1);
        forth.usePen(w);
        back.usePen(w);
        line(forth.dc(), x1, y1, x2, y2);
        line(back.dc(), x2, y2, x1, y1);
        EXPECT_EQ(forth.inkedExactly([&](int x, int y) { return back.inked(x, y); }), "")
            << x1 << "," << y1 << " - " << x2 << "," << y2 << " pen " << w;
    }
}

// GDI draws each LineTo of a sequence as a stroke of its own.
TEST(RasterStroke, APolylineIsTheUnionOfItsSegments) {
    const Pixels points{{30, 30}, {170, 40}, {60, 170}, {61, 20}};
    Canvas polyline(200, 200, 1), separate(200, 200, 1);
    polyline.usePen(14);
    separate.usePen(14);
    MoveToEx(polyline.dc(), points[0].first, points[0].second, nullptr);
    for (std::size_t i = 1; i < points.size(); ++i) {
        LineTo(polyline.dc(), points[i].first, points[i].second);
        line(separate.dc(), points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
    }
    EXPECT_EQ(polyline.inkedExactly([&](int x, int y) { return separate.inked(x, y); }), "");
}

TEST(RasterStroke, ASegmentOfNoLengthIsADisc) {
    // GDI's round end of pen 9 at (20, 20), measured: 61 pixels.
    Canvas canvas(40, 40, 1);
    canvas.usePen(9);
    line(canvas.dc(), 20, 20, 20, 20);
    const struct {
        int y, left, right;
    } rows[] = {{16, 19, 21}, {17, 17, 23}, {18, 17, 23}, {19, 16, 24}, {20, 16, 24},
                {21, 16, 24}, {22, 17, 23}, {23, 17, 23}, {24, 19, 21}};
    EXPECT_EQ(canvas.inkedExactly([&](int x, int y) {
        for (const auto& r : rows) {
            if (r.y == y) return x >= r.left && x <= r.right;
        }
        return false;
    }), "");
}

TEST(RasterStroke, ASegmentOfNoLengthAtTheEdgeOfTheIntegersDrawsNothingOnTheCanvas) {
    Canvas canvas(40, 40, 1);
    canvas.usePen(5);
    for (const int at : {INT_MAX, INT_MIN, INT_MAX - 2}) line(canvas.dc(), at, at, at, at);
    EXPECT_EQ(canvas.inkedExactly([](int, int) { return false; }), "");
}

TEST(RasterStroke, ThePenColourReachesEveryDepth) {
    struct Case {
        int bits;
        COLORREF pen, expected;
    };
    // On two colours anything but white is ink.
    for (const Case& c : {Case{1, kRed, kBlack}, Case{1, kWhite, kWhite}, Case{8, kRed, kRed},
                          Case{24, kRed, kRed}, Case{32, kRed, kRed}, Case{32, RGB(1, 2, 3), RGB(1, 2, 3)}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        for (int width : {1, 6}) {
            Canvas canvas(30, 30, c.bits, Background::Zero);
            canvas.usePen(width, c.pen);
            line(canvas.dc(), 5, 10, 25, 10);
            EXPECT_EQ(canvas.at(15, 10), c.expected);
            EXPECT_EQ(canvas.at(15, 20), kBlack);
        }
    }
}

// --- Rectangle -----------------------------------------------------------------

// What GDI's Rectangle (l, t, r, b) strokes with a wide pen (measured):
// the pixels the LineTo sequence (l, t) - (r - 1, t) - (r - 1, b - 1) -
// (l, b - 1) - (l, t) inks with it.
void drawBoxOutline(Canvas& outline, int pen, int l, int t, int r, int b) {
    outline.usePen(pen);
    MoveToEx(outline.dc(), l, t, nullptr);
    LineTo(outline.dc(), r - 1, t);
    LineTo(outline.dc(), r - 1, b - 1);
    LineTo(outline.dc(), l, b - 1);
    LineTo(outline.dc(), l, t);
}

TEST(RasterRectangle, ThePenOf20OnA1000By600Canvas) {
    Canvas canvas(1000, 600, 1);
    canvas.usePen(20);
    ASSERT_TRUE(Rectangle(canvas.dc(), 10, 10, 990, 590));
    // The straight parts of the outline: columns 0-19 and 979-998, rows
    // 0-19 and 579-598; column 999 and row 599 stay white.
    for (int y = 10; y <= 588; ++y) {
        for (int x : {0, 19, 979, 998}) ASSERT_TRUE(canvas.inked(x, y)) << x << "," << y;
        ASSERT_FALSE(canvas.inked(999, y)) << y;
    }
    for (int x = 10; x <= 988; ++x) {
        for (int y : {0, 19, 579, 598}) ASSERT_TRUE(canvas.inked(x, y)) << x << "," << y;
        ASSERT_FALSE(canvas.inked(x, 599)) << x;
    }
    for (int y = 20; y <= 578; ++y) {
        for (int x = 20; x <= 978; ++x) ASSERT_FALSE(canvas.inked(x, y)) << x << "," << y;
    }
    // The outer corners are the pen's round ends (GDI leaves (2, 3) and
    // (3, 2) out, the disc of radius 10 about (10, 10) would not).
    EXPECT_FALSE(canvas.inked(0, 0));
    EXPECT_FALSE(canvas.inked(2, 3));
    EXPECT_TRUE(canvas.inked(3, 3));
    EXPECT_FALSE(canvas.inked(998, 598));
    Canvas outline(1000, 600, 1);
    drawBoxOutline(outline, 20, 10, 10, 990, 590);
    EXPECT_EQ(canvas.inkedExactly([&](int x, int y) { return outline.inked(x, y); }), "");
}

TEST(RasterRectangle, FillsTheInsideWhiteBeforeTheOutline) {
    for (int width : {1, 6}) {
        SCOPED_TRACE("pen width " + std::to_string(width));
        Canvas canvas(60, 50, 32, Background::Zero);
        canvas.usePen(width, kRed);
        Rectangle(canvas.dc(), 10, 8, 50, 40);
        Canvas outline(60, 50, 1);
        drawBoxOutline(outline, width, 10, 8, 50, 40);
        EXPECT_EQ(canvas.differences([&](int x, int y) {
            const double px = x + 0.5, py = y + 0.5;
            const bool onOutline = width == 1
                ? (x >= 10 && x <= 49 && y >= 8 && y <= 39 && (x == 10 || x == 49 || y == 8 || y == 39))
                : outline.inked(x, y);
            if (onOutline) return kRed;
            return px > 10 && px < 49 && py > 8 && py < 39 ? kWhite : kBlack;
        }), "");
    }
}

TEST(RasterRectangle, BoxesOfNoSizeOrGivenBackwards) {
    struct Case {
        const char* name;
        int l, t, r, b;
        Pixels pixels;  // the one-pixel pen's outline; nothing else is drawn
    };
    const Case cases[] = {
        {"no width", 5, 2, 5, 6, {}},
        {"no height", 2, 5, 6, 5, {}},
        {"one pixel", 3, 3, 4, 4, {{3, 3}}},
        {"one column", 3, 1, 4, 4, {{3, 1}, {3, 2}, {3, 3}}},
        {"two by two", 3, 3, 5, 5, {{3, 3}, {4, 3}, {3, 4}, {4, 4}}},
        {"backwards", 5, 5, 3, 3, {{3, 3}, {4, 3}, {3, 4}, {4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(10, 10, 1);
        EXPECT_TRUE(Rectangle(canvas.dc(), c.l, c.t, c.r, c.b));
        EXPECT_EQ(canvas.inkedExactly([&](int x, int y) { return contains(c.pixels, x, y); }), "");
    }
}

// --- Ellipse -----------------------------------------------------------------

TEST(RasterEllipse, ThePenOf24OnAn800By800CanvasIsARing) {
    Canvas canvas(800, 800, 1);
    canvas.usePen(24);
    ASSERT_TRUE(Ellipse(canvas.dc(), 12, 12, 788, 788));
    // Measured with GDI: the ring's runs at the poles and across the middle.
    const struct {
        int y;
        std::vector<std::pair<int, int>> runs;
    } rows[] = {{0, {{377, 421}}},
                {1, {{363, 435}}},
                {23, {{264, 534}}},
                {24, {{261, 381}, {417, 537}}},
                {399, {{0, 23}, {775, 798}}},
                {400, {{0, 23}, {775, 798}}}};
    for (const auto& r : rows) {
        for (int x = 0; x < 800; ++x) {
            bool in = false;
            for (const auto& [a, b] : r.runs) in = in || (x >= a && x <= b);
            ASSERT_EQ(canvas.inked(x, r.y), in) << x << "," << r.y;
        }
    }
    // Everywhere the ring lies between 374 and 401 pixels of the centre
    // (399.5, 399.5): GDI's pixel centres lie 374.5 to 400.5 from it. (GDI's
    // ring is not symmetric: its wide strokes round their sides one way.)
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 800; ++x) {
            const double d = std::hypot(x - 399.0, y - 399.0);
            if (d < 374 || d > 401) {
                ASSERT_FALSE(canvas.inked(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(RasterEllipse, AWideOvalWithAnOddPenIncludesBothCurves) {
    // Ellipse (20, 10, 180, 90), pen 9, on black: measured with GDI, the
    // ring's rows at the poles and across the middle, white inside.
    Canvas canvas(200, 100, 32, Background::Zero);
    canvas.usePen(9, kRed);
    Ellipse(canvas.dc(), 20, 10, 180, 90);
    const struct {
        int y;
        std::vector<std::pair<int, int>> runs;
    } rows[] = {{6, {{86, 113}}}, {7, {{77, 122}}}, {10, {{62, 137}}}, {49, {{16, 24}, {175, 183}}},
                {50, {{16, 24}, {175, 183}}}, {93, {{86, 113}}}};
    for (const auto& r : rows) {
        for (int x = 0; x < 200; ++x) {
            bool in = false;
            for (const auto& [a, b] : r.runs) in = in || (x >= a && x <= b);
            const bool inside = r.runs.size() == 2 && x > r.runs[0].second && x < r.runs[1].first;
            ASSERT_EQ(canvas.at(x, r.y), in ? kRed : inside ? kWhite : kBlack) << x << "," << r.y;
        }
    }
    EXPECT_EQ(canvas.at(5, 5), kBlack);
}

TEST(RasterEllipse, AOnePixelPenInksTheBoundaryOfTheFilledRegion) {
    // Ellipse (5, 7, 60, 40), measured with GDI: the outline's run on the
    // left of each row of the upper half (the right run and the lower half
    // are its mirror images, about x = 32 and y = 23), white between.
    const struct {
        int y, left, right;
    } upper[] = {{7, 26, 38}, {8, 21, 25}, {9, 18, 20}, {10, 16, 17}, {11, 14, 15}, {12, 12, 13},
                 {13, 11, 11}, {14, 10, 10}, {15, 9, 9},  {16, 8, 8},   {17, 7, 7},   {18, 6, 6},
                 {19, 6, 6},  {20, 5, 5},  {21, 5, 5},  {22, 5, 5},   {23, 5, 5}};
    auto expected = [&](int x, int y) {
        const int yy = y <= 23 ? y : 46 - y;
        const int xx = x <= 32 ? x : 64 - x;
        for (const auto& r : upper) {
            if (r.y != yy) continue;
            if (xx >= r.left && xx <= r.right) return kRed;
            return xx > r.right ? kWhite : kBlack;
        }
        return kBlack;
    };
    for (int width : {0, 1}) {
        SCOPED_TRACE("pen width " + std::to_string(width));
        Canvas canvas(70, 50, 32, Background::Zero);
        canvas.usePen(width, kRed);
        Ellipse(canvas.dc(), 5, 7, 60, 40);
        EXPECT_EQ(canvas.differences(expected), "");
    }
}

TEST(RasterEllipse, SmallAndDegenerateBoxes) {
    struct Case {
        const char* name;
        int l, t, r, b;
        Pixels pixels;
    };
    // Measured with GDI.
    const Case cases[] = {
        {"no width", 5, 2, 5, 8, {}},
        {"no height", 2, 5, 8, 5, {}},
        {"one pixel", 4, 4, 5, 5, {}},
        {"one column", 4, 2, 5, 6, {{4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {"one row", 2, 4, 5, 5, {{2, 4}, {3, 4}, {4, 4}}},
        {"two by two", 4, 4, 6, 6, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
        {"backwards", 6, 6, 4, 4, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(10, 10, 1);
        EXPECT_TRUE(Ellipse(canvas.dc(), c.l, c.t, c.r, c.b));
        EXPECT_EQ(canvas.inkedExactly([&](int x, int y) { return contains(c.pixels, x, y); }), "");
    }
}

// --- FillRect, SetPixelV, GetPixel -------------------------------------------------

TEST(RasterPixels, FillRectPaintsTheHalfOpenBox) {
    Canvas canvas(20, 20, 8, Background::Zero);
    const auto white = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT box{3, 4, 9, 7};
    EXPECT_EQ(FillRect(canvas.dc(), &box, white), 1);
    EXPECT_EQ(canvas.differences([](int x, int y) {
        return x >= 3 && x < 9 && y >= 4 && y < 7 ? kWhite : kBlack;
    }), "");
    for (const RECT& r : {RECT{9, 4, 3, 7}, RECT{3, 7, 9, 4}, RECT{5, 5, 5, 9}}) {
        FillRect(canvas.dc(), &r, white);  // backwards or empty: nothing
    }
    const RECT huge{kMin, 15, kMax, 16};
    FillRect(canvas.dc(), &huge, white);
    EXPECT_EQ(canvas.differences([](int x, int y) {
        return (x >= 3 && x < 9 && y >= 4 && y < 7) || y == 15 ? kWhite : kBlack;
    }), "");
    EXPECT_EQ(FillRect(canvas.dc(), nullptr, white), 0);
    EXPECT_EQ(FillRect(canvas.dc(), &box, nullptr), 0);
}

TEST(RasterPixels, SetAndGetOnEachDepth) {
    struct Case {
        int bits;
        COLORREF written, read;
    };
    const Case cases[] = {
        {1, kWhite, kWhite},
        {1, kBlack, kBlack},
        {1, RGB(254, 255, 255), kBlack},  // only pure white is white
        {1, kRed, kBlack},
        {8, kRed, kRed},
        {8, RGB(100, 100, 100), RGB(100, 100, 100)},
        {8, RGB(101, 99, 100), RGB(100, 100, 100)},  // the nearest palette entry
        {24, RGB(1, 2, 3), RGB(1, 2, 3)},
        {24, kWhite, kWhite},
        {32, RGB(250, 128, 7), RGB(250, 128, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.written));
        Canvas canvas(13, 9, c.bits, Background::Zero);
        for (const auto& [x, y] : Pixels{{0, 0}, {12, 0}, {0, 8}, {12, 8}, {7, 4}}) {
            EXPECT_TRUE(SetPixelV(canvas.dc(), x, y, c.written));
            EXPECT_EQ(canvas.at(x, y), c.read);
        }
        EXPECT_EQ(canvas.at(6, 4), kBlack);  // a neighbour is untouched
        for (const auto& [x, y] : Pixels{{-1, 0}, {13, 0}, {0, -1}, {0, 9}, {kMin, kMin}, {kMax, kMax}}) {
            EXPECT_EQ(canvas.at(x, y), CLR_INVALID);
            EXPECT_FALSE(SetPixelV(canvas.dc(), x, y, c.written));
        }
    }
}

TEST(RasterPixels, DrawingWritesTheBottomUpLayout) {
    // Picture row 0 is the last memory row; rows are padded to 4 bytes; a
    // 1-bit row holds its leftmost pixel in the most significant bit.
    Canvas mono(10, 3, 1);
    line(mono.dc(), 1, 0, 3, 0);  // pixels 1 and 2 of picture row 0
    const uint8_t* lastRow = mono.bits() + 2 * 4;
    EXPECT_EQ(lastRow[0], 0x9F);
    EXPECT_EQ(lastRow[1], 0xC0);  // pixels 8 and 9 white, padding untouched
    EXPECT_EQ(mono.bits()[0], 0xFF);

    Canvas colour(3, 2, 32, Background::Zero);
    colour.usePen(1, kRed);
    line(colour.dc(), 1, 0, 2, 0);
    const uint8_t* pixel = colour.bits() + 1 * 12 + 4;
    EXPECT_EQ(pixel[0], GetBValue(kRed));
    EXPECT_EQ(pixel[1], GetGValue(kRed));
    EXPECT_EQ(pixel[2], GetRValue(kRed));
}

// --- Clipping ------------------------------------------------------------------------

TEST(RasterClipping, HugeCoordinatesDrawOnlyTheVisiblePart) {
    struct Case {
        const char* name;
        int penWidth;
        int x0, y0, x1, y1;
        std::function<bool(int, int)> ink;
    };
    const Case cases[] = {
        {"hairline across", 1, kMin, 5, kMax, 5, [](int, int y) { return y == 5; }},
        {"hairline down", 1, 5, kMax, 5, kMin, [](int x, int) { return x == 5; }},
        {"hairline corner to corner", 1, kMin, kMin, kMax, kMax, [](int x, int y) { return x == y; }},
        // Offset (x + 2^31) * 100 / (2^32 - 1) rounds to 50 on the canvas.
        {"shallow hairline", 1, kMin, -30, kMax, 70, [](int, int y) { return y == 20; }},
        {"hairline far away", 1, kMin, -100, kMax, -100, [](int, int) { return false; }},
        {"wide across", 10, kMin, 20, kMax, 20, [](int, int y) { return y >= 15 && y <= 24; }},
        // GDI: the diagonal's pen of 4 inks x - y = -2 ... 3.
        {"wide corner to corner", 4, kMin, kMin, kMax, kMax, [](int x, int y) { return x - y >= -2 && x - y <= 3; }},
        {"widest pen", kMax, 3, 3, 4, 4, [](int, int) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(64, 48, 1);
        canvas.usePen(c.penWidth);
        line(canvas.dc(), c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(canvas.inkedExactly(c.ink), "");
    }
}

TEST(RasterClipping, HugeFiguresDrawOnlyTheVisiblePart) {
    struct Case {
        const char* name;
        bool ellipse;
        int penWidth;
        int l, t, r, b;
        std::function<COLORREF(int, int)> expected;
    };
    const auto inside = [](int, int) { return kWhite; };
    const Case cases[] = {
        {"rectangle around everything", false, 1, kMin, kMin, kMax, kMax, inside},
        {"wide rectangle around everything", false, 20, kMin, kMin, kMax, kMax, inside},
        {"rectangle band", false, 1, kMin, 10, kMax, 30,
         [](int, int y) { return y == 10 || y == 29 ? kRed : y > 10 && y < 29 ? kWhite : kBlack; }},
        {"rectangle past the top left", false, 1, -10, -10, 30, 20,
         [](int x, int y) {
             if (x > 29 || y > 19) return kBlack;
             return x == 29 || y == 19 ? kRed : kWhite;
         }},
        {"ellipse around everything", true, 1, kMin, kMin, kMax, kMax, inside},
        {"wide ellipse around everything", true, 24, kMin, kMin, kMax, kMax, inside},
        {"ellipse with the widest pen", true, kMax, 0, 0, 10, 10, [](int, int) { return kRed; }},
        {"rectangle with the widest pen", false, kMax, 0, 0, 10, 10, [](int, int) { return kRed; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(64, 48, 32, Background::Zero);
        canvas.usePen(c.penWidth, kRed);
        EXPECT_TRUE(c.ellipse ? Ellipse(canvas.dc(), c.l, c.t, c.r, c.b)
                              : Rectangle(canvas.dc(), c.l, c.t, c.r, c.b));
        EXPECT_EQ(canvas.differences(c.expected), "");
    }
}

TEST(RasterClipping, AWideRingCutByTheCanvasEdges) {
    // The same ring drawn whole and shifted so that the canvas sees only
    // part of it: every visible pixel agrees.
    Canvas whole(300, 300, 1);
    whole.usePen(24);
    Ellipse(whole.dc(), 12, 12, 288, 288);
    Canvas part(100, 100, 1);
    part.usePen(24);
    Ellipse(part.dc(), 12 - 150, 12 - 50, 288 - 150, 288 - 50);
    EXPECT_EQ(part.differences([&](int x, int y) { return whole.at(x + 150, y + 50); }), "");
}

// --- Handles and the observer ----------------------------------------------------------

TEST(RasterHandles, AStaleOrNullDcIsRefused) {
    Canvas canvas(10, 10, 1);
    HDC stale = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(stale));
    for (HDC dc : {static_cast<HDC>(nullptr), stale}) {
        POINT previous{};
        EXPECT_FALSE(MoveToEx(dc, 1, 1, &previous));
        EXPECT_FALSE(LineTo(dc, 5, 5));
        EXPECT_FALSE(Rectangle(dc, 0, 0, 5, 5));
        EXPECT_FALSE(Ellipse(dc, 0, 0, 5, 5));
        EXPECT_FALSE(SetPixelV(dc, 1, 1, kBlack));
        EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
        const RECT box{0, 0, 5, 5};
        EXPECT_EQ(FillRect(dc, &box, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
    }
    EXPECT_EQ(canvas.inkedExactly([](int, int) { return false; }), "");
}

}  // namespace
}  // namespace kelvarion::standin
