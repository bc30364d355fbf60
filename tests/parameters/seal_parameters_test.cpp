#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parameters/convert_text.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::parameters {
namespace {

// "章" in GBK is D5 C2; an ASCII letter is one unit.
std::string ideographs(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\xD5\xC2";
    return s;
}

TEST(ConvertText, AppliesTheCapacityRules) {
    const struct {
        std::string text;
        std::size_t capacity;
        std::size_t expectedUnits;
    } cases[] = {
        {"", 32, 0},
        {"SimSun", 32, 6},
        {std::string(31, 'a'), 32, 31},
        {std::string(32, 'a'), 32, 31},  // exactly the capacity: last unit dropped
        {std::string(33, 'a'), 32, 0},   // longer: empty, not shortened
        {ideographs(255), 256, 255},
        {ideographs(256), 256, 255},
        {ideographs(257), 256, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        char16_t field[256];
        std::fill(std::begin(field), std::end(field), u'#');
        convertText(c.text.c_str(), field, c.capacity);
        EXPECT_EQ(fieldText(field, c.capacity).size(), c.expectedUnits);
        for (std::size_t i = c.expectedUnits; i < c.capacity; ++i) ASSERT_EQ(field[i], 0) << i;
    }
}

TEST(ConvertText, ConvertsGbkAndReplacesInvalidBytes) {
    char16_t field[32];
    convertText("\xCB\xCE\xCC\xE5", field, 32);  // 宋体
    EXPECT_EQ(fieldText(field, 32), u"宋体");
    convertText(nullptr, field, 32);
    EXPECT_EQ(fieldText(field, 32), u"");
    // 0xFF is never valid in GBK; a lead byte at the end is cut short. On
    // Linux each becomes '?'; the Windows build takes MultiByteToWideChar's
    // own choice, which maps 0xFF to the private-use U+F8F5 (and back).
    convertText("a\xFF" "b\xD5", field, 32);
#if defined(_WIN32)
    EXPECT_EQ(fieldText(field, 32), u"a\uF8F5b?");
#else
    EXPECT_EQ(fieldText(field, 32), u"a?b?");
#endif
}

TEST(ConvertText, RoundTripsThroughGbk) {
    EXPECT_EQ(utf16ToGbk(u"宋体"), "\xCB\xCE\xCC\xE5");
    EXPECT_EQ(gbkToUtf16("\xCB\xCE\xCC\xE5"), u"宋体");
    // No GBK form: an emoji (one '?' for the pair on Linux; WideCharToMultiByte
    // gives one for each unit) and a lone surrogate.
#if defined(_WIN32)
    EXPECT_EQ(utf16ToGbk(u"a\U0001F600b"), "a??b");
#else
    EXPECT_EQ(utf16ToGbk(u"a\U0001F600b"), "a?b");
#endif
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_EQ(utf16ToGbk(lone), "x?y");

    const char16_t field[4] = {u'宋', u'体', 0, u'x'};
    EXPECT_EQ(fieldToGbk(field, 4, 5), "\xCB\xCE\xCC\xE5");
    EXPECT_EQ(fieldToGbk(field, 4, 4), "");  // does not fit with its terminator
    const char16_t full[2] = {u'a', u'b'};  // no terminator: the whole field
    EXPECT_EQ(fieldToGbk(full, 2, 8), "ab");
}

TEST(SealParameters, IdenticalArgumentsGiveIdenticalBlocks) {
    SealArguments arguments;
    arguments.face = "SimSun";
    arguments.text1 = "abc";
    for (std::size_t i = 0; i < kMeasurementCount; ++i) arguments.measurements[i] = 1.5 * static_cast<double>(i);
    arguments.emblemNumber = 2;
    arguments.colour = 0xFF;
    arguments.dpi = 300;
    const SealParameters a = buildSealParameters(arguments);
    const SealParameters b = buildSealParameters(arguments);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(a.text3ArcAngle, 28.5);
    EXPECT_EQ(a.width, 0.0);
    EXPECT_EQ(a.dpi, 300u);
    const uint8_t zero[4] = {};
    EXPECT_EQ(std::memcmp(a.reserved, zero, 4), 0);
    EXPECT_EQ(measurementsOf(a), arguments.measurements);
}

}  // namespace
}  // namespace kelvarion::parameters
