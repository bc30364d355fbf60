// TextOutW on pixels, with the fonts the project installs (AR PL UMing CN,
// AR PL UKai CN, Noto CJK).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "standin/objects.h"
#include "standin/standin_gdi.h"
#include "support/standin_canvas.h"
#include "standin/raster/span_writer.h"
#include "standin/text/face_aliases.h"
#include "standin/text/font_cache.h"

namespace kelvarion::standin {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Font {
    std::u16string face = u"宋体";
    int height = 60;
    int width = 0;
    int escapement = 0;
    int weight = FW_NORMAL;
};

// The inked pixels of a bitmap and their summary.
struct Ink {
    std::set<std::pair<int, int>> pixels;  // (x, y)
    int left = std::numeric_limits<int>::max(), top = left;
    int right = std::numeric_limits<int>::min(), bottom = right;  // inclusive
    double cx = 0, cy = 0;  // centroid of the pixel centres

    std::size_t count() const { return pixels.size(); }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// A memory DC holding a white bitmap, drawn on like the seal canvas: centred
// top alignment, transparent background, black text.
class Canvas : public test::StandinCanvas {
public:
    explicit Canvas(int width = 200, int height = 200, uint16_t bitCount = 1)
        : StandinCanvas(width, height, bitCount) {}

    void select(const Font& f) {
        ASSERT_TRUE(useFont(f.face.c_str(), f.height, f.width, f.escapement, f.weight));
    }

    // Clears, then draws `text` with `font` at (x, y) and returns the ink.
    Ink draw(const Font& font, int x, int y, std::u16string_view text, UINT align = TA_CENTER | TA_TOP) {
        clear(RGB(255, 255, 255));
        select(font);
        SetTextAlign(dc(), align);
        EXPECT_EQ(TextOutW(dc(), x, y, text.data(), static_cast<int>(text.size())), TRUE);
        return ink();
    }

    Ink ink(COLORREF paper = RGB(255, 255, 255)) const {
        Ink ink;
        const Bitmap& b = bitmap();
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                if (readPixel(b, x, y) == paper) continue;
                ink.pixels.emplace(x, y);
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.cx += x + 0.5;
                ink.cy += y + 0.5;
            }
        }
        if (!ink.pixels.empty()) {
            ink.cx /= static_cast<double>(ink.count());
            ink.cy /= static_cast<double>(ink.count());
        }
        return ink;
    }

};

// Where pixel centre p lands when turned `degrees` counter-clockwise on
// screen (y down) about (x, y).
std::pair<double, double> turned(double px, double py, double x, double y, double degrees) {
    const double a = degrees * kPi / 180;
    const double dx = px - x, dy = py - y;
    return {x + dx * std::cos(a) + dy * std::sin(a), y - dx * std::sin(a) + dy * std::cos(a)};
}

// Share of `turnedInk` covered by `ink` turned about (x, y) (intersection over union).
double overlapWithTurned(const Ink& ink, const Ink& turnedInk, double x, double y, double degrees) {
    std::set<std::pair<int, int>> expected;
    for (const auto& [px, py] : ink.pixels) {
        const auto [tx, ty] = turned(px + 0.5, py + 0.5, x, y, degrees);
        expected.emplace(static_cast<int>(std::floor(tx)), static_cast<int>(std::floor(ty)));
    }
    std::size_t common = 0;
    for (const auto& p : turnedInk.pixels) common += expected.count(p);
    return static_cast<double>(common) /
           static_cast<double>(expected.size() + turnedInk.count() - common);
}

class Text : public ::testing::Test {};

TEST_F(Text, WindowsFaceNamesFindTheirLinuxFamilies) {
    FontCache* cache = FontCache::get();
    ASSERT_NE(cache, nullptr);
    const struct {
        std::u16string face;
        const char* family;
    } cases[] = {
        {u"宋体", "AR PL UMing CN"},        {u"SimSun", "AR PL UMing CN"},
        {u"simsun", "AR PL UMing CN"},      {u"新宋体", "AR PL UMing CN"},
        {u"NSimSun", "AR PL UMing CN"},     {u"", "AR PL UMing CN"},
        {u"黑体", "Noto Sans CJK SC"},      {u"SimHei", "Noto Sans CJK SC"},
        {u"微软雅黑", "Noto Sans CJK SC"},  {u"Microsoft YaHei", "Noto Sans CJK SC"},
        {u"楷体", "AR PL UKai CN"},         {u"KaiTi", "AR PL UKai CN"},
        {u"楷体_GB2312", "AR PL UKai CN"},
        // No FangSong face is installed: the Song face stands in.
        {u"仿宋", "AR PL UMing CN"},        {u"FangSong", "AR PL UMing CN"},
        {u"仿宋_GB2312", "AR PL UMing CN"},
        {u"Noto Serif CJK SC", "Noto Serif CJK SC"},
        // Faces that are not installed fall to the face of the style their
        // name gives.
        {u"方正小标宋简体", "AR PL UMing CN"}, {u"华文中宋", "AR PL UMing CN"},
        {u"STSong", "AR PL UMing CN"},       {u"FZShuSong-Z01", "AR PL UMing CN"},
        {u"方正仿宋_GBK", "AR PL UMing CN"},  {u"华文楷体", "AR PL UKai CN"},
        {u"STKaiti", "AR PL UKai CN"},       {u"方正黑体简体", "Noto Sans CJK SC"},
        {u"STHeiti", "Noto Sans CJK SC"},
    };
    for (const auto& c : cases) {
        const auto chain = cache->chain(c.face, FW_NORMAL);
        ASSERT_FALSE(chain->fonts.empty());
        EXPECT_EQ(chain->fonts.front().family, c.family) << toUtf8(c.face);
    }
    // A name nothing matches gets the best font for Chinese fontconfig has.
    const auto unknown = cache->chain(u"No Such Face 9", FW_NORMAL);
    ASSERT_FALSE(unknown->fonts.empty());
    EXPECT_TRUE(FcCharSetHasChar(unknown->fonts.front().charset.get(), U'国'));
}

TEST_F(Text, BoldComesFromABoldFaceWhereOneIsInstalledElseFromEmboldening) {
    FontCache* cache = FontCache::get();
    ASSERT_NE(cache, nullptr);
    // Noto Sans CJK SC has a bold face, drawn as it is for every bold
    // weight, 900 included (GDI draws 900 like 700).
    const auto hei = cache->chain(u"黑体", FW_BOLD);
    ASSERT_FALSE(hei->fonts.empty());
    EXPECT_EQ(hei->fonts.front().weight, 700);
    EXPECT_FALSE(FontCache::simulatesBold(hei->fonts.front(), FW_BOLD));
    EXPECT_FALSE(FontCache::simulatesBold(hei->fonts.front(), FW_HEAVY));
    EXPECT_EQ(cache->chain(u"黑体", FW_HEAVY), hei);
    // AR PL UMing CN has one light face, emboldened alike for every weight
    // above 550.
    const auto songChain = cache->chain(u"宋体", FW_BOLD);
    const FontChain& song = *songChain;
    ASSERT_EQ(song.fonts.front().family, "AR PL UMing CN");
    EXPECT_TRUE(FontCache::simulatesBold(song.fonts.front(), FW_BOLD));
    EXPECT_TRUE(FontCache::simulatesBold(song.fonts.front(), FW_HEAVY));
    EXPECT_TRUE(FontCache::simulatesBold(song.fonts.front(), 551));
    EXPECT_FALSE(FontCache::simulatesBold(song.fonts.front(), 550));
    EXPECT_FALSE(FontCache::simulatesBold(song.fonts.front(), FW_NORMAL));
}

TEST_F(Text, SimulatedBoldGrowsTheGlyphRightAndUpAndItsAdvanceByAPixel) {
    // Measured with GDI: 之 in a cell of 160 (an em of 153) drawn TA_LEFT |
    // TA_TOP at (100, 100).
    Canvas canvas(400, 400);
    const struct {
        int weight;
        int left, right, top, bottom, advance;
    } cases[] = {{FW_NORMAL, 108, 243, 109, 242, 154}, {FW_BOLD, 107, 249, 102, 242, 155},
                 {FW_HEAVY, 107, 249, 102, 242, 155}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        const Ink ink = canvas.draw({u"宋体", 160, 0, 0, c.weight}, 100, 100, u"之", TA_LEFT | TA_TOP);
        EXPECT_EQ(ink.left, c.left);
        EXPECT_EQ(ink.right, c.right);
        EXPECT_EQ(ink.top, c.top);
        EXPECT_EQ(ink.bottom, c.bottom);
        // Right-aligned at the same point, the glyph moves left by its advance.
        const Ink right = canvas.draw({u"宋体", 160, 0, 0, c.weight}, 100 + c.advance, 100, u"之", TA_RIGHT | TA_TOP);
        EXPECT_EQ(right.pixels, ink.pixels);
    }
}

// A glyph rising above the cell is cut at its top as GDI cuts it: 章 at an
// em of 180, bold, rises two rows above the cell's ascent of 161; GDI draws
// it from the cell's top row, at every turn (measured with GDI: TA_LEFT |
// TA_TOP at (200, 200) on a 400 x 400 bitmap).
TEST_F(Text, AGlyphIsCutAtTheTopOfItsCell) {
    Canvas canvas(400, 400);
    const struct {
        int escapement;
        int left, right, top, bottom;
        std::size_t count;
    } cases[] = {{0, 208, 378, 200, 375, 12830},
                 {900, 200, 375, 21, 191, 12834},
                 {-900, 24, 199, 208, 378, 12830},
                 {1800, 21, 191, 24, 199, 12833}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escapement);
        const Ink ink = canvas.draw({u"宋体", 188, 0, c.escapement, FW_BOLD}, 200, 200, u"章", TA_LEFT | TA_TOP);
        EXPECT_EQ(ink.left, c.left);
        EXPECT_EQ(ink.right, c.right);
        EXPECT_EQ(ink.top, c.top);
        EXPECT_EQ(ink.bottom, c.bottom);
        EXPECT_EQ(ink.count(), c.count);
    }
}

TEST_F(Text, ACentredIdeographLiesInItsCellAroundTheReferencePoint) {
    Canvas canvas;
    // Width 20: the full-width cell is 40 wide and 60 high.
    const Font font{u"宋体", 60, 20};
    const struct {
        UINT align;
        int cellTop;
    } cases[] = {{TA_CENTER | TA_TOP, 100}, {TA_CENTER | TA_BOTTOM, 40}};
    for (const auto& c : cases) {
        for (const char16_t* unit : {u"国", u"上", u"永"}) {
            const Ink ink = canvas.draw(font, 100, 100, unit, c.align);
            ASSERT_GT(ink.count(), 100u);
            EXPECT_GE(ink.left, 80);
            EXPECT_LE(ink.right, 119);
            EXPECT_GE(ink.top, c.cellTop);
            EXPECT_LE(ink.bottom, c.cellTop + 59);
            EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, 100, 3);
            EXPECT_GT(ink.height(), 40);  // the glyph fills most of its cell
        }
    }
    // The baseline alignment puts the reference point on the baseline, the
    // cell's bottom a descent below it.
    const Ink top = canvas.draw(font, 100, 100, u"国", TA_CENTER | TA_TOP);
    const Ink baseline = canvas.draw(font, 100, 100, u"国", TA_CENTER | TA_BASELINE);
    EXPECT_LT(baseline.top, 100);
    EXPECT_GT(baseline.bottom, 100);
    EXPECT_NEAR(baseline.height(), top.height(), 1);
}

TEST_F(Text, LeftAndRightAlignmentPutTheReferencePointAtTheEnds) {
    Canvas canvas;
    const Font font{u"宋体", 60, 20};
    const Ink left = canvas.draw(font, 100, 50, u"国", TA_LEFT | TA_TOP);
    const Ink right = canvas.draw(font, 100, 50, u"国", TA_RIGHT | TA_TOP);
    EXPECT_GE(left.left, 100);
    EXPECT_LE(left.right, 139);
    EXPECT_GE(right.left, 60);
    EXPECT_LE(right.right, 99);
    EXPECT_EQ(left.left - right.left, 40);  // one full-width advance
}

TEST_F(Text, AFullWidthAdvanceIsTwiceTheAverageWidthInGdisIntegerArithmetic) {
    // Measured on GDI with UMing (the Song face): the advance is not 2w, nor
    // twice the rounded em, where the em is odd.
    struct Case {
        int height, width, advance;
    };
    const Case cases[] = {
        {160, 0, 154}, {160, 70, 138}, {160, 73, 144}, {160, 76, 150}, {160, 78, 156},
        {160, 81, 162}, {160, 84, 168}, {108, 49, 96},
    };
    Canvas canvas(500, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", width " << c.width);
        const Font font{u"宋体", c.height, c.width};
        const Ink left = canvas.draw(font, 250, 50, u"国", TA_LEFT | TA_TOP);
        const Ink right = canvas.draw(font, 250, 50, u"国", TA_RIGHT | TA_TOP);
        EXPECT_EQ(left.left - right.left, c.advance);
    }
}

TEST_F(Text, EscapementTurnsTheTextCounterClockwiseAboutTheReferencePoint) {
    Canvas canvas(240, 240);
    const int x = 120, y = 120;
    // Bold, as seal texts are: strokes of a pixel or two would make the
    // sampled ink wander by as much when turned.
    Font font{u"宋体", 60, 0, 0, FW_BOLD};
    const Ink upright = canvas.draw(font, x, y, u"上");
    ASSERT_GT(upright.count(), 100u);

    const struct {
        int escapement;
        double degrees;
        double minimumOverlap;  // a quarter turn maps pixel centres onto pixel centres
    } cases[] = {{900, 90, 0.9}, {-450, -45, 0.69}, {1800, 180, 0.9}, {-900, -90, 0.9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escapement);
        font.escapement = c.escapement;
        const Ink ink = canvas.draw(font, x, y, u"上");
        const auto [ex, ey] = turned(upright.cx, upright.cy, x, y, c.degrees);
        EXPECT_NEAR(ink.cx, ex, 1.0);
        EXPECT_NEAR(ink.cy, ey, 1.0);
        EXPECT_GT(overlapWithTurned(upright, ink, x, y, c.degrees), c.minimumOverlap);
    }
    // A quarter turn swaps the ink's width and height; the glyph's top now
    // faces left, so it lies right of the reference point.
    font.escapement = 900;
    const Ink quarter = canvas.draw(font, x, y, u"上");
    EXPECT_NEAR(quarter.width(), upright.height(), 1);
    EXPECT_NEAR(quarter.height(), upright.width(), 1);
    EXPECT_GE(quarter.left, x);

    // Escapements repeat every 3600, but for the pen start: at -2700 the
    // cosine is -1.8e-16, whose floor moves the text a pixel up.
    font.escapement = 900 + 3600;
    EXPECT_EQ(canvas.draw(font, x, y, u"上").pixels, quarter.pixels);
    font.escapement = -2700;
    std::set<std::pair<int, int>> raised;
    for (const auto& [px, py] : quarter.pixels) raised.emplace(px, py - 1);
    EXPECT_EQ(canvas.draw(font, x, y, u"上").pixels, raised);
    // Far out of range they still turn.
    for (const int e : {900 + 3600 * 100000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        font.escapement = e;
        const Ink ink = canvas.draw(font, x, y, u"上");
        EXPECT_EQ(ink.count() > 0, true) << e;
    }
}

TEST_F(Text, WidthIsHalfTheIdeographAdvanceAndStretchesTheGlyph) {
    Canvas canvas(300, 200);
    const Ink narrow = canvas.draw({u"宋体", 60, 15}, 150, 50, u"国");
    const Ink wide = canvas.draw({u"宋体", 60, 30}, 150, 50, u"国");
    EXPECT_NEAR(static_cast<double>(wide.width()) / narrow.width(), 2.0, 0.1);
    EXPECT_NEAR(wide.height(), narrow.height(), 1);
    EXPECT_LE(wide.width(), 60);
    // Width 0 keeps the face's proportions; the same for a bold Hei face.
    const Ink natural = canvas.draw({u"宋体", 60, 0}, 150, 50, u"国");
    EXPECT_NEAR(natural.width(), natural.height(), 6);
    const Ink hei = canvas.draw({u"黑体", 60, 30, 0, FW_BOLD}, 150, 50, u"国");
    // Noto Sans CJK SC's average width is 979 of its 1000 units: a width
    // of 30 makes its ideographs about 30 pixels wide, not 60.
    EXPECT_EQ(hei.width(), 26);
}

TEST_F(Text, HeavierWeightsInkMore) {
    Canvas canvas;
    for (const char16_t* face : {u"宋体", u"黑体", u"楷体"}) {
        const Ink regular = canvas.draw({face, 60, 0, 0, FW_NORMAL}, 100, 50, u"国");
        const Ink bold = canvas.draw({face, 60, 0, 0, FW_BOLD}, 100, 50, u"国");
        EXPECT_GT(static_cast<double>(bold.count()), regular.count() * 1.08) << toUtf8(face);
        // 900 is drawn like 700.
        EXPECT_EQ(canvas.draw({face, 60, 0, 0, FW_HEAVY}, 100, 50, u"国").pixels, bold.pixels) << toUtf8(face);
    }
}

TEST_F(Text, AStringsUnitsFollowEachOtherAlongTheBaseline) {
    Canvas canvas(300, 300);
    const Font font{u"宋体", 40, 20};
    for (const int escapement : {0, 900}) {
        SCOPED_TRACE(escapement);
        Font f = font;
        f.escapement = escapement;
        const Ink first = canvas.draw(f, 100, 200, u"王", TA_LEFT | TA_TOP);
        const Ink both = canvas.draw(f, 100, 200, u"王国", TA_LEFT | TA_TOP);
        Ink rest;
        for (const auto& p : first.pixels) EXPECT_TRUE(both.pixels.count(p));
        for (const auto& [px, py] : both.pixels) {
            if (first.pixels.count({px, py})) continue;
            rest.pixels.emplace(px, py);
            rest.left = std::min(rest.left, px);
            rest.right = std::max(rest.right, px);
            rest.top = std::min(rest.top, py);
            rest.bottom = std::max(rest.bottom, py);
        }
        ASSERT_GT(rest.count(), 100u);
        if (escapement == 0) {
            EXPECT_GT(rest.left, first.right);  // the second unit is right of the first
            EXPECT_LE(rest.right, 100 + 80);
        } else {
            EXPECT_LT(rest.bottom, first.top);  // turned up: above the first
        }
    }
    // Centred, the whole string's advance is centred on the reference point.
    const Ink line = canvas.draw(font, 150, 100, u"王国王");
    EXPECT_NEAR((line.left + line.right + 1) / 2.0, 150, 3);
    EXPECT_GE(line.left, 150 - 60);
    EXPECT_LE(line.right, 150 + 59);
}

TEST_F(Text, TheTextColourInksAndOnlyInkedPixelsChangeWhenTransparent) {
    Canvas canvas(120, 120, 32);
    const COLORREF paper = RGB(0, 0, 255), red = RGB(255, 0, 0);
    canvas.clear(paper);
    canvas.select({u"宋体", 60});
    SetTextColor(canvas.dc(), red);
    ASSERT_EQ(TextOutW(canvas.dc(), 60, 30, u"国", 1), TRUE);
    std::size_t inked = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x) {
            const COLORREF c = readPixel(canvas.bitmap(), x, y);
            ASSERT_TRUE(c == paper || c == red) << x << "," << y;
            inked += c == red;
        }
    }
    EXPECT_GT(inked, 100u);

    // An opaque background fills the text's cell white first.
    canvas.clear(paper);
    SetTextAlign(canvas.dc(), TA_LEFT | TA_TOP);
    SetBkMode(canvas.dc(), OPAQUE);
    ASSERT_EQ(TextOutW(canvas.dc(), 10, 20, u"国", 1), TRUE);
    const Ink cell = canvas.ink(paper);
    EXPECT_EQ(cell.top, 20);
    EXPECT_EQ(cell.bottom, 79);
    EXPECT_EQ(cell.left, 10);
    EXPECT_EQ(readPixel(canvas.bitmap(), 12, 22), RGB(255, 255, 255));
}

TEST_F(Text, UnitsWithoutAGlyphDrawNothingAndNeverStopTheString) {
    Canvas canvas(300, 120);
    const Font font{u"宋体", 40, 20};
    const Ink reference = canvas.draw(font, 10, 10, u"国王", TA_LEFT | TA_TOP);
    const std::u16string broken[] = {
        u"\xD800国王", u"国\xDC00王", u"国王\xDBFF", u"\xDBFF\xDBFF国王",
        u"\xFFFF国王",  // a noncharacter no font has
        std::u16string(u"国\0王", 3),
    };
    for (const auto& text : broken) {
        EXPECT_EQ(canvas.draw(font, 10, 10, text, TA_LEFT | TA_TOP).pixels, reference.pixels)
            << text.size();
    }
    // Drawn one unit per call, as arc texts are, the halves of a pair draw
    // nothing; in one call the pair is one character.
    const std::u16string pair = u"\U0001F130";  // SQUARED LATIN CAPITAL LETTER A, in Noto CJK
    EXPECT_EQ(canvas.draw(font, 50, 10, pair.substr(0, 1)).count(), 0u);
    EXPECT_EQ(canvas.draw(font, 50, 10, pair.substr(1, 1)).count(), 0u);
    EXPECT_GT(canvas.draw(font, 50, 10, pair).count(), 50u);
    EXPECT_EQ(canvas.draw(font, 50, 10, u"").count(), 0u);
}

TEST_F(Text, SizesAtTheEdgesGiveDefinedClippedResults) {
    Canvas canvas;
    // Height 0: a 16-pixel cell.
    const Ink small = canvas.draw({u"宋体", 0}, 100, 10, u"国");
    EXPECT_GT(small.count(), 10u);
    EXPECT_GE(small.top, 10);
    EXPECT_LE(small.bottom, 25);
    // A negative height is the em, here larger than the cell of the same value.
    const Ink cell = canvas.draw({u"宋体", 60}, 100, 10, u"国");
    const Ink em = canvas.draw({u"宋体", -60}, 100, 10, u"国");
    EXPECT_GE(em.height(), cell.height());
    // The load-time font of the output DC: 宋体, height 4, width 2.
    const Ink tiny = canvas.draw({u"宋体", 4, 2}, 100, 10, u"国");
    EXPECT_GE(tiny.top, 10);
    EXPECT_LE(tiny.bottom, 13);
    EXPECT_GE(tiny.left, 98);
    EXPECT_LE(tiny.right, 102);

    // Extreme sizes and widths draw, clipped, without allocating a glyph of
    // their size (a 100000-pixel glyph bitmap would be 10 GB).
    const int extremes[] = {100000, -100000, std::numeric_limits<int>::max(),
                            std::numeric_limits<int>::min()};
    for (const int h : extremes) {
        for (const int w : {0, 7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
            canvas.draw({u"宋体", h, w, 450, FW_HEAVY}, 100, 100, u"国王");
            canvas.draw({u"宋体", 60, w}, 100, 100, u"国王");
        }
    }
}

TEST_F(Text, AHugeGlyphIsCutFromTheSameOutlineWhereverTheBitmapLies) {
    // The 100000-pixel glyph is only ever drawn clipped: moving the reference
    // point by (7, 3) moves the visible part by exactly that.
    Canvas canvas(100, 100);
    const Font huge{u"宋体", 100000, 0, 0, FW_BOLD};
    const int y = -40000;
    auto inkedAt = [&](int x) { return canvas.draw(huge, x, y, u"国").pixels.count({50, 50}) > 0; };
    // Find a stroke edge under the bitmap's middle: coarse steps, then halving.
    int from = 50 + 60000, to = 0;
    const bool state = inkedAt(from);
    bool found = false;
    for (int x = from - 1000; x > 50 - 60000 && !found; x -= 1000) {
        found = inkedAt(x) != state;
        (found ? to : from) = x;
    }
    ASSERT_TRUE(found) << "no stroke crosses the middle row";
    while (from - to > 1) {
        const int middle = to + (from - to) / 2;
        (inkedAt(middle) == state ? from : to) = middle;
    }
    const Ink a = canvas.draw(huge, to, y, u"国");
    EXPECT_GT(a.count(), 0u);
    EXPECT_LT(a.count(), 100u * 100u);
    const Ink b = canvas.draw(huge, to + 7, y + 3, u"国");
    for (int py = 3; py < 100; ++py) {
        for (int px = 7; px < 100; ++px) {
            ASSERT_EQ(a.pixels.count({px - 7, py - 3}), b.pixels.count({px, py})) << px << "," << py;
        }
    }
}

TEST_F(Text, ManyDistinctCharactersKeepTheGlyphStoreBoundedAndTextUnchanged) {
    Canvas canvas(400, 40);
    const Font font{u"宋体", 12, 6, 0, FW_BOLD};
    const Ink before = canvas.draw(font, 200, 10, u"国王", TA_CENTER | TA_TOP);
    // More ideographs than the store keeps: it is emptied between texts,
    // never while one is being drawn.
    std::u16string run;
    for (char16_t c = 0x4E00; c < 0x4E00 + 6000; ++c) {
        run.push_back(c);
        if (run.size() == 600) {
            canvas.draw(font, 0, 10, run, TA_LEFT | TA_TOP);
            run.clear();
        }
    }
    EXPECT_EQ(canvas.draw(font, 200, 10, u"国王", TA_CENTER | TA_TOP).pixels, before.pixels);
}

TEST_F(Text, ManyFaceNamesKeepTheChainsBoundedAndTextUnchanged) {
    FontCache* cache = FontCache::get();
    ASSERT_NE(cache, nullptr);
    Canvas canvas(200, 80);
    auto name = [](std::size_t i) {
        std::u16string face = u"Face Typed By A User ";
        for (const char c : std::to_string(i)) face.push_back(static_cast<char16_t>(c));
        return face;
    };
    const Ink first = canvas.draw({name(0), 40}, 100, 10, u"国王");
    const Ink song = canvas.draw({u"宋体", 40}, 100, 10, u"国王");
    // Each name gets a chain of its own; past the bound the least recently
    // used go, and a name that comes back is looked up again, alike.
    for (std::size_t i = 1; i < FontCache::kMaxChains + 40; ++i) {
        canvas.draw({name(i), 40}, 100, 10, u"国");
        if (i % 16 == 0) canvas.draw({u"宋体", 40}, 100, 10, u"国");  // kept in use: never the oldest
    }
    EXPECT_LE(cache->chainCount(), FontCache::kMaxChains);
    EXPECT_EQ(canvas.draw({name(0), 40}, 100, 10, u"国王").pixels, first.pixels);
    EXPECT_EQ(canvas.draw({u"宋体", 40}, 100, 10, u"国王").pixels, song.pixels);
}

TEST_F(Text, TextsDrawFromManyThreadsAtOnceAsFromOne) {
    // Sizes, faces, widths, weights and angles enough that the threads load,
    // hint and share glyphs while others draw.
    struct Case {
        Font font;
        std::u16string text;
    };
    std::vector<Case> cases;
    const char16_t* faces[] = {u"宋体", u"黑体", u"楷体"};
    for (int i = 0; i < 24; ++i) {
        cases.push_back({{faces[i % 3], 30 + i, i % 2 ? 0 : 12 + i / 2, (i * 450) % 3600 - 1800, i % 4 ? FW_BOLD : FW_NORMAL},
                         u"星河云图No.12"});
    }
    auto drawAll = [&](std::vector<std::set<std::pair<int, int>>>& out, std::size_t first) {
        Canvas canvas(300, 300);
        out.assign(cases.size(), {});
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::size_t i = (first + k) % cases.size();
            out[i] = canvas.draw(cases[i].font, 150, 150, cases[i].text).pixels;
        }
    };
    std::vector<std::set<std::pair<int, int>>> reference;
    drawAll(reference, 0);
    releaseFontCache();
    std::vector<std::vector<std::set<std::pair<int, int>>>> drawn(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < drawn.size(); ++t) threads.emplace_back(drawAll, std::ref(drawn[t]), t * 3);
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < drawn.size(); ++t) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            ASSERT_FALSE(reference[i].empty()) << i;
            EXPECT_EQ(drawn[t][i], reference[i]) << "thread " << t << ", case " << i;
        }
    }
}

TEST_F(Text, WithoutChineseFontsTextDrawsWhatTheInstalledFontsHave) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kelvarion-fonts-" + std::to_string(::getpid()));
    fs::create_directories(dir / "cache");
    auto writeConfig = [&](const char* name, const std::string& fonts) {
        std::ofstream(dir / name) << "<?xml version=\"1.0\"?><fontconfig>" << fonts << "<cachedir>"
                                  << (dir / "cache").string() << "</cachedir></fontconfig>";
        return (dir / name).string();
    };
    const std::string latinOnly = writeConfig("latin.conf", "<dir>/usr/share/fonts/truetype/dejavu</dir>");
    const std::string none = writeConfig("none.conf", "");
    const char* previous = std::getenv("FONTCONFIG_FILE");
    const std::string saved = previous ? previous : "";

    Canvas canvas(300, 100);
    const Font font{u"宋体", 40, 20};
    setenv("FONTCONFIG_FILE", latinOnly.c_str(), 1);
    releaseFontCache();
    EXPECT_EQ(canvas.draw(font, 150, 10, u"国").count(), 0u);
    const Ink latin = canvas.draw(font, 150, 10, u"A国B");
    EXPECT_GT(latin.count(), 50u);

    setenv("FONTCONFIG_FILE", none.c_str(), 1);
    releaseFontCache();
    EXPECT_EQ(canvas.draw(font, 150, 10, u"A国B").count(), 0u);

    if (previous) {
        setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    } else {
        unsetenv("FONTCONFIG_FILE");
    }
    releaseFontCache();
    EXPECT_GT(canvas.draw(font, 150, 10, u"国").count(), 100u);  // built again from the system's fonts
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvarion::standin
