// Label geometry on placements made by hand: straight lines and columns get
// boxes, arc texts bands along their arc, every polygon clockwise on the
// screen, starting at the top left as the text reads, and texts side by
// side share the gap between them.
#include <gtest/gtest.h>

#include <cmath>

#include "dataset/json_writer.h"
#include "dataset/labels.h"
#include "realism/angles.h"

namespace kelvarion::dataset {
namespace {

// Twice the signed area; positive for a polygon clockwise on the screen
// (y grows downwards).
double signedArea(const std::vector<Point>& polygon) {
    double sum = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

TextPlace line(int field, double x, double y, int count, double width, double height, double degrees = 0) {
    TextPlace text{field, {}};
    const auto [s, c] = realism::sineCosineDegrees(degrees);
    for (int i = 0; i < count; ++i) {
        const double along = (i - (count - 1) / 2.0) * width;
        text.characters.push_back({"字", {x + along * c, y + along * s}, width, height, degrees});
    }
    return text;
}

// Characters hanging from a circle (tops outwards, reading clockwise) or
// standing on it (tops inwards, reading anticlockwise), as round seals lay
// them out.
TextPlace arc(int field, Point centre, double radius, double from, double to, int count, bool standing) {
    TextPlace text{field, {}};
    for (int i = 0; i < count; ++i) {
        const double theta = from + (to - from) * (i + 0.5) / count;  // degrees clockwise from up (down when standing)
        const double angle = standing ? 90.0 - theta : theta - 90.0;   // screen angle of the centre
        const auto [s, c] = realism::sineCosineDegrees(angle);
        text.characters.push_back({"字", {centre.x + radius * c, centre.y + radius * s}, 20, 24, standing ? -theta : theta});
    }
    return text;
}

void expectHolds(const TextLabel& label, const TextPlace& text, double margin) {
    for (const CharacterPlace& character : text.characters) {
        for (const Point& corner : cellCorners(character, margin * 0.99)) {
            EXPECT_TRUE(contains(label.polygon, corner)) << corner.x << ", " << corner.y;
        }
    }
}

TEST(Labels, LinesAndColumnsGetBoxesAroundTheirCells) {
    SealPlaces places;
    places.texts = {line(1, 200, 100, 5, 30, 36), line(2, 200, 300, 1, 40, 40, 30)};
    const auto shift = realism::Homography::translation(10, 5);
    const std::vector<TextLabel> labels = labelTexts(places, 2.0, shift);
    ASSERT_EQ(labels.size(), 2u);
    const TextLabel& first = labels[0];
    EXPECT_FALSE(first.curved);
    EXPECT_EQ(first.transcription, "字字字字字");
    ASSERT_EQ(first.polygon.size(), 4u);
    // The cells span 125..275 x 82..118; the ends reach 2.5 % of the line further.
    EXPECT_NEAR(first.polygon[0].x, 125 - 2 - 3.75 + 10, 1e-9);
    EXPECT_NEAR(first.polygon[0].y, 82 - 2 + 5, 1e-9);
    EXPECT_NEAR(first.polygon[2].x, 275 + 2 + 3.75 + 10, 1e-9);
    EXPECT_NEAR(first.polygon[2].y, 118 + 2 + 5, 1e-9);
    EXPECT_GT(signedArea(first.polygon), 0);
    // A single character turned 30 degrees: its box turned with it.
    EXPECT_NEAR(labels[1].characters[0].degrees, 30, 1e-9);
    EXPECT_GT(signedArea(labels[1].polygon), 0);
    EXPECT_TRUE(contains(labels[1].polygon, {210, 305}));
}

TEST(Labels, ArcTextsGetBandsAlongTheArcStartingWhereTheyRead) {
    const Point centre{250, 250};
    SealPlaces places;
    places.centre = centre;
    places.texts = {arc(1, centre, 200, -120, 120, 12, false), arc(3, centre, 200, -40, 40, 6, true)};
    const std::vector<TextLabel> labels = labelTexts(places, 3.0, realism::Homography::identity());
    ASSERT_EQ(labels.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(labels[t].curved);
        EXPECT_GT(signedArea(labels[t].polygon), 0) << "clockwise";
        EXPECT_GE(labels[t].polygon.size(), 8u);
        expectHolds(labels[t], places.texts[t], 3.0);
        // The band leaves the middle of the seal out.
        EXPECT_FALSE(contains(labels[t].polygon, centre));
    }
    // The upper arc starts at its left end, at its outer edge (the tops).
    const Point start = labels[0].polygon.front();
    EXPECT_LT(start.x, centre.x);
    EXPECT_GT(std::hypot(start.x - centre.x, start.y - centre.y), 200 + 3);
    // The lower arc reads from the left too, along its inner edge (its tops face the centre).
    const Point lower = labels[1].polygon.front();
    EXPECT_LT(lower.x, centre.x);
    EXPECT_GT(lower.y, centre.y);
    EXPECT_LT(std::hypot(lower.x - centre.x, lower.y - centre.y), 200);
    // The characters' baselines turn with the arc.
    EXPECT_NEAR(labels[0].characters.front().degrees, -110, 1e-6);
}

TEST(Labels, TextsSideBySideShareTheGapBetweenThem) {
    // Two columns meeting at x = 100 (a name seal), and two lines 4 pixels apart.
    SealPlaces places;
    TextPlace right{1, {}}, left{2, {}};
    for (int i = 0; i < 2; ++i) {
        right.characters.push_back({"字", {120, 60.0 + 40 * i}, 40, 40, 0});
        left.characters.push_back({"字", {80, 60.0 + 40 * i}, 40, 40, 0});
    }
    places.texts = {right, left, line(3, 100, 200, 3, 30, 30), line(1, 100, 234, 3, 30, 30)};
    const std::vector<TextLabel> labels = labelTexts(places, 6.0, realism::Homography::identity());
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_NEAR(labels[0].polygon[0].x, 100, 1e-9);  // the right column's left edge stays at the seam
    EXPECT_NEAR(labels[1].polygon[1].x, 100, 1e-9);
    EXPECT_NEAR(labels[0].polygon[1].x, 146, 1e-9);  // its free side keeps the margin
    EXPECT_NEAR(labels[2].polygon[2].y, 217, 1e-9);  // the lines meet half way across their gap
    EXPECT_NEAR(labels[3].polygon[0].y, 217, 1e-9);
}

TEST(JsonWriter, WritesTheSameTextWhateverTheNumbers) {
    JsonWriter json;
    json.beginObject().key("a").number(1.5, 2).key("b").number(-0.001, 2).key("c").number(2.0, 3);
    json.key("d").beginArray().value(uint64_t{18446744073709551615u}).value(-3).value(true).endArray();
    json.key("e").value("quote \" backslash \\ tab \t\x01 字").key("f").number(NAN, 2).endObject();
    EXPECT_EQ(json.text(),
              "{\"a\":1.5,\"b\":0,\"c\":2,\"d\":[18446744073709551615,-3,true],"
              "\"e\":\"quote \\\" backslash \\\\ tab \\t\\u0001 字\",\"f\":null}");
}

}  // namespace
}  // namespace kelvarion::dataset
