// Loading a template by name and painting a stored preview by index.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "drawing/gdi.h"
#include "kelvarion.h"
#include "support/backend_inspection.h"
#include "support/store_fixture.h"

namespace kelvarion::store::testing {
namespace {

using namespace gdi;  // RGB (a macro of <windows.h> on Windows)
using test::hostPixel;

// The host's side of LoadFromTemplate, every location pre-filled with a
// marker so that untouched outputs show.
struct LoadedSeal {
    int32_t shape = -77;
    char face[64];
    char text1[512];
    char text2[512];
    char text3[512];
    double measurements[20];
    uint32_t emblemNumber = 0xAAAAAAAA;
    uint32_t colour = 0xAAAAAAAA;
    uint32_t dpi = 0xAAAAAAAA;

    LoadedSeal() {
        std::memset(face, 'x', sizeof face);
        std::memset(text1, 'x', sizeof text1);
        std::memset(text2, 'x', sizeof text2);
        std::memset(text3, 'x', sizeof text3);
        for (double& m : measurements) m = -1234.5;
    }

    int32_t load(const char* name) {
        double* m = measurements;
        return LoadFromTemplate(&shape, name, face, text1, text2, text3, &m[0], &m[1], &m[2],
                                &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11],
                                &m[12], &m[13], &m[14], &m[15], &m[16], &m[17], &m[18], &m[19],
                                &emblemNumber, &colour, &dpi);
    }

    bool untouched() const {
        const LoadedSeal fresh;
        return shape == fresh.shape && std::memcmp(face, fresh.face, sizeof face) == 0 &&
               std::memcmp(text1, fresh.text1, sizeof text1) == 0 &&
               std::memcmp(text2, fresh.text2, sizeof text2) == 0 &&
               std::memcmp(text3, fresh.text3, sizeof text3) == 0 &&
               std::memcmp(measurements, fresh.measurements, sizeof measurements) == 0 &&
               emblemNumber == fresh.emblemNumber && colour == fresh.colour && dpi == fresh.dpi;
    }
};

// Doubles whose bits a careless copy would change.
const double kAwkward[20] = {
    0.0,
    -0.0,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::max(),
    std::bit_cast<double>(uint64_t{0x7FF8DEADBEEF0001}),  // NaN with a payload
    std::bit_cast<double>(uint64_t{0xFFF0000000000001}),  // signalling NaN
    0.1,
    1.0 / 3.0,
    -42.125,
    1e-300,
    12.5,
    3.14159265358979,
    -0.5,
    7.0,
    100.0,
    2.0,
    -3.0,
    9.75,
    360.0,
};

int32_t saveAwkward(const char* name, int32_t shape, const char* face, const char* text1,
                    const char* text2, const char* text3) {
    const double* d = kAwkward;
    const uint8_t pixels[8] = {1, 2, 0, 0, 3, 4, 0, 0};  // 2 x 2, rows of 4 bytes
    return SaveToTemplate(shape, name, face, text1, text2, text3, d[0], d[1], d[2], d[3], d[4],
                          d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15],
                          d[16], d[17], d[18], d[19], 0xFFFFFFFF, 0x00FF8040, 0x80000000, pixels,
                          2, 2);
}

using LoadTest = StoreTest;

TEST_F(LoadTest, SavedSealComesBackBitForBit) {
    // "宋体" and a GBK text with ASCII mixed in.
    const char* face = "\xcb\xce\xcc\xe5";
    const char* text1 = "\xb2\xe2\xca\xd4 Seal Co.";
    ASSERT_EQ(saveAwkward("first", 3, "other", nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(saveAwkward("seal", -9, face, text1, "", nullptr), 1);

    LoadedSeal loaded;
    ASSERT_EQ(loaded.load("seal"), 1);
    EXPECT_EQ(loaded.shape, -9);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(std::bit_cast<uint64_t>(loaded.measurements[i]), std::bit_cast<uint64_t>(kAwkward[i]))
            << "measurement " << i;
    }
    EXPECT_EQ(loaded.emblemNumber, 0xFFFFFFFFu);
    EXPECT_EQ(loaded.colour, 0x00FF8040u);
    EXPECT_EQ(loaded.dpi, 0x80000000u);
    EXPECT_STREQ(loaded.face, face);
    EXPECT_STREQ(loaded.text1, text1);
    EXPECT_STREQ(loaded.text2, "");  // stored empty
    EXPECT_STREQ(loaded.text3, "");  // null when saved
}

TEST_F(LoadTest, LongestTextsComeBackAsStored) {
    // 256 two-byte characters keep 255 of them, which fit 511 bytes and a zero.
    std::string text;
    for (int i = 0; i < 256; ++i) text += "\xb2\xe2";
    ASSERT_EQ(saveAwkward("long", 1, std::string(32, 'f').c_str(), text.c_str(), nullptr, nullptr), 1);
    LoadedSeal loaded;
    ASSERT_EQ(loaded.load("long"), 1);
    EXPECT_EQ(std::string(loaded.face), std::string(31, 'f'));
    EXPECT_EQ(std::string(loaded.text1), text.substr(0, 510));
}

TEST_F(LoadTest, NothingIsWrittenWhenThereIsNothingToLoad) {
    LoadedSeal loaded;
    EXPECT_EQ(loaded.load("seal"), 0);  // no store
    ASSERT_EQ(saveAwkward("seal", 1, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(loaded.load("Seal"), 0);
    EXPECT_EQ(loaded.load("sea"), 0);
    EXPECT_EQ(loaded.load(nullptr), 0);
    EXPECT_TRUE(loaded.untouched());
}

TEST_F(LoadTest, StoreWithARecordCutShortHandsNothingOut) {
    ASSERT_EQ(saveAwkward("whole", 1, nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(saveAwkward("cut", 2, nullptr, nullptr, nullptr, nullptr), 1);
    std::vector<uint8_t> bytes = storeBytes();
    // Cut within the parameter block, and again within the preview: not a
    // store any more, whose whole records are not handed out either.
    for (const std::size_t keep : {kNameFieldSize + 100, kRecordSize - 1}) {
        bytes.resize(kRecordSize + keep);
        writeBytes(storePath(), bytes);
        for (const char* name : {"cut", "whole"}) {
            LoadedSeal loaded;
            EXPECT_EQ(loaded.load(name), 0) << keep;
            EXPECT_TRUE(loaded.untouched()) << keep;
        }
    }
}

class PreviewPaintTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        dc_ = test::createHostDc(64, 64);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override {
        test::deleteHostDc(dc_);
        StoreTest::TearDown();
    }
    HDC dc_ = nullptr;
};

constexpr uint32_t kWhite = 0xFFFFFF;

TEST_F(PreviewPaintTest, ListsEveryRecordThenStops) {
    ASSERT_EQ(save("zero"), 1);
    ASSERT_EQ(save("one"), 1);
    ASSERT_EQ(save("two"), 1);
    char name[256];
    const char* expected[] = {"zero", "one", "two"};
    for (int32_t i = 0; i < 3; ++i) {
        std::memset(name, 'x', sizeof name);
        ASSERT_EQ(GetPreview(i, name, dc_), 1) << i;
        // The whole field, including the zeros after the name.
        char field[256] = {};
        std::strcpy(field, expected[i]);
        EXPECT_EQ(std::memcmp(name, field, sizeof field), 0) << i;
    }
    std::memset(name, 'x', sizeof name);
    const std::vector<char> before(name, name + sizeof name);
    EXPECT_EQ(GetPreview(3, name, dc_), 0);
    EXPECT_EQ(GetPreview(-1, name, dc_), 0);
    EXPECT_EQ(GetPreview(std::numeric_limits<int32_t>::min(), name, dc_), 0);
    EXPECT_EQ(GetPreview(350'300, name, dc_), 0);  // 350300 x 6132 passes 2^31
    EXPECT_EQ(GetPreview(std::numeric_limits<int32_t>::max(), name, dc_), 0);
    EXPECT_EQ(std::vector<char>(name, name + sizeof name), before);
    EXPECT_EQ(hostPixel(dc_, 0, 63), kWhite);
}

TEST_F(PreviewPaintTest, PaintsTintedPreviewUpright) {
    // A 64 x 64 image is its own preview: row 0 in memory is stored first.
    std::vector<uint8_t> pixels(64 * 64, 0);
    pixels[0] = 128;      // stored first: row 0, column 0
    pixels[63] = 255;     // row 0, column 63
    pixels[64 * 63] = 1;  // last stored row, column 0
    ASSERT_EQ(save("red", 1, 0x0000FF, pixels, 64, 64), 1);
    char name[256];
    ASSERT_EQ(GetPreview(0, name, dc_), 1);
    EXPECT_EQ(hostPixel(dc_, 0, 63), RGB(255, 127, 127));
    EXPECT_EQ(hostPixel(dc_, 63, 63), RGB(255, 0, 0));
    EXPECT_EQ(hostPixel(dc_, 0, 0), RGB(255, 254, 254));
    EXPECT_EQ(hostPixel(dc_, 1, 63), kWhite);
    EXPECT_EQ(hostPixel(dc_, 30, 30), kWhite);
}

TEST_F(PreviewPaintTest, TintUsesEveryChannelOfTheColour) {
    std::vector<uint8_t> pixels(64 * 64, 200);
    ASSERT_EQ(save("mixed", 1, 0x00C08040, pixels, 64, 64), 1);  // B = 0xC0, G = 0x80, R = 0x40
    char name[256];
    ASSERT_EQ(GetPreview(0, name, dc_), 1);
    const auto channel = [](unsigned c) { return static_cast<uint8_t>(200 * c / 255 + 55); };
    EXPECT_EQ(hostPixel(dc_, 10, 20), RGB(channel(0x40), channel(0x80), channel(0xC0)));
}

// Listing the store needs no DC: an unknown one is painted nothing, and the
// names still come back until the end of the store.
TEST_F(PreviewPaintTest, AnInvalidDcStillListsTheNames) {
    ASSERT_EQ(save("seal"), 1);
    char name[256];
    for (HDC dc : {static_cast<HDC>(nullptr), reinterpret_cast<HDC>(name)}) {
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(GetPreview(0, name, dc), 1);
        EXPECT_STREQ(name, "seal");
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(GetPreview(1, name, dc), 0);
        EXPECT_EQ(name[0], 'x');
    }
    EXPECT_EQ(GetPreview(0, nullptr, dc_), 0);
}

TEST_F(PreviewPaintTest, RecordCutShortIsNotPainted) {
    std::vector<uint8_t> pixels(64 * 64, 255);
    ASSERT_EQ(save("cut", 1, 0, pixels, 64, 64), 1);
    std::vector<uint8_t> bytes = storeBytes();
    bytes.resize(kRecordSize - 1);  // the last preview byte is missing
    writeBytes(storePath(), bytes);
    char name[256];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(GetPreview(0, name, dc_), 0);
    EXPECT_EQ(name[0], 'x');
    EXPECT_EQ(hostPixel(dc_, 10, 10), kWhite);

    bytes.resize(100);  // within the name field
    writeBytes(storePath(), bytes);
    EXPECT_EQ(GetPreview(0, name, dc_), 0);
    EXPECT_EQ(name[0], 'x');
}

}  // namespace
}  // namespace kelvarion::store::testing
