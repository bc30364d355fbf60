/*
 * Takes seals through the exported template text and back: TemplateToBase64 writes the text and
 * LoadFromBase64 reads it into the host's outputs. Seal holds one set of arguments, templateText
 * turns it into a text while watching the end of the buffer, and Loaded stands for the host's
 * side. The expected text is 2376 characters carrying 1780 bytes, a four-byte shape code followed
 * by the parameter block. Because Loaded starts out filled with marks, comparing it with a fresh
 * Loaded shows whether a refused call touched an output.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/base64_codec.h"
#include "exchange/template_exchange.h"
#include "kelvarion.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::exchange {
namespace {

using parameters::Measurements;

// "章" in GBK is D5 C2.
std::string ideographs(std::size_t n) {
    // Each round appends two bytes, so the result is 2n bytes long: 256 ideographs take 512 bytes.
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\xD5\xC2";
    return s;
}

struct Seal {
    int32_t shape = 1;
    const char* face = "\xCB\xCE\xCC\xE5";  // 宋体
    const char* text1 = "Kelvarion \xD5\xC2";
    const char* text2 = "second";
    const char* text3 = nullptr;
    // Distinct bit patterns, including ones a conversion would lose.
    Measurements measurements{40.0, 38.5, 1.2, 6.5, 6.25, -0.8, 240.0, 0.0, 14.0, -0.0,
                              5e-324, 1e300, -3.75, 4.0, 4.5, 1.0 / 3.0, 3.0, 1.5,
                              std::bit_cast<double>(uint64_t{0x7FF8000000001234}), 120.0};
    uint32_t emblemNumber = 3;
    uint32_t colour = 0x80123456;
    uint32_t dpi = 300;

    // Holds the same values that templateText passes one by one, so a block built from them can be
    // compared with the block inside the text.
    parameters::SealArguments arguments() const {
        return {face, text1, text2, text3, measurements, emblemNumber, colour, dpi};
    }
};

// The template text through the export, with a guard byte after the 2377
// bytes the host provides.
std::string templateText(const Seal& s) {
    // Index 2376 is for the terminator and index 2377 is the guard. Both start as '#', so a
    // missing terminator shows as well as a write that goes too far.
    std::string text(kTemplateTextLength + 2, '#');
    const Measurements& m = s.measurements;
    TemplateToBase64(s.shape, text.data(), s.face, s.text1, s.text2, s.text3, m[0], m[1], m[2],
                     m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
                     m[15], m[16], m[17], m[18], m[19], s.emblemNumber, s.colour, s.dpi);
    EXPECT_EQ(text[kTemplateTextLength], '\0');
    EXPECT_EQ(text[kTemplateTextLength + 1], '#') << "written past the buffer";
    text.resize(kTemplateTextLength);
    return text;
}

// The host's outputs, filled with marks so that any write shows.
struct Loaded {
    int32_t shape = 0x5EA15EA1;
    char face[64];
    char text1[512], text2[512], text3[512];
    Measurements measurements;
    uint32_t emblemNumber = 0xDEADBEEF, colour = 0xDEADBEEF, dpi = 0xDEADBEEF;

    // The marks put no zero byte into the char buffers, so a terminated text found there later
    // must come from the load.
    Loaded() {
        std::memset(face, 'x', sizeof face);
        std::memset(text1, 'x', sizeof text1);
        std::memset(text2, 'x', sizeof text2);
        std::memset(text3, 'x', sizeof text3);
        measurements.fill(12345.5);
    }

    int32_t load(const char* text) {
        double* m = measurements.data();
        return LoadFromBase64(&shape, text, face, text1, text2, text3, &m[0], &m[1], &m[2], &m[3],
                              &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12],
                              &m[13], &m[14], &m[15], &m[16], &m[17], &m[18], &m[19],
                              &emblemNumber, &colour, &dpi);
    }

    // Measurements are compared as bytes because, as numbers, a NaN differs from itself and -0.0
    // equals 0.0. The char buffers are compared over their full size, so a byte written behind a
    // terminator counts as a difference too.
    bool operator==(const Loaded& o) const {
        return shape == o.shape && !std::memcmp(face, o.face, sizeof face) &&
               !std::memcmp(text1, o.text1, sizeof text1) &&
               !std::memcmp(text2, o.text2, sizeof text2) &&
               !std::memcmp(text3, o.text3, sizeof text3) &&
               !std::memcmp(measurements.data(), o.measurements.data(), sizeof measurements) &&
               emblemNumber == o.emblemNumber && colour == o.colour && dpi == o.dpi;
    }
};

TEST(TemplateExchange, TextHasTheFixedForm) {
    EXPECT_EQ(GetTemplateBase64Size(), 2376);
    for (const int32_t shape : {1, 7}) {
        Seal s;
        s.shape = shape;
        const std::string text = templateText(s);
        EXPECT_EQ(text.size(), 2376u);
        // 1780 is 593 * 3 + 1, so the last group holds a single byte and is written as two
        // characters and two '='. With it there are 594 groups of four, 2376 characters, and the
        // first '=' stands at 2374.
        EXPECT_EQ(text.substr(2374), "==");
        EXPECT_EQ(text.find('='), 2374u);
    }
}

TEST(TemplateExchange, TextCarriesTheShapeAndTheBlockByteForByte) {
    const Seal s;
    const std::string text = templateText(s);
    // The 594 groups could hold 1782 bytes, so the array has room for full groups, while the count
    // returned leaves the padding out.
    uint8_t decoded[1784] = {};
    ASSERT_EQ(decodeBase64(text.c_str(), decoded), 1780u);
    int32_t shape;
    std::memcpy(&shape, decoded, 4);
    EXPECT_EQ(shape, 1);
    const parameters::SealParameters block = parameters::buildSealParameters(s.arguments());
    // Compares the whole block, 1780 - 4 = 1776 bytes, so bytes that no argument sets must be the
    // same in both blocks as well.
    EXPECT_EQ(std::memcmp(decoded + 4, &block, sizeof block), 0);
    EXPECT_EQ(templateText(s), text) << "identical arguments, identical texts";
}

TEST(TemplateExchange, LoadsBackWhatWasWritten) {
    for (const int32_t shape : {1, 5, 99, -1}) {  // shape codes are carried, not validated
        SCOPED_TRACE(shape);
        Seal s;
        s.shape = shape;
        // A fresh set of marks for each shape keeps the results of one round from passing for
        // those of the next.
        Loaded out;
        ASSERT_EQ(out.load(templateText(s).c_str()), 1);
        EXPECT_EQ(out.shape, shape);
        EXPECT_STREQ(out.face, s.face);
        EXPECT_STREQ(out.text1, s.text1);
        EXPECT_STREQ(out.text2, s.text2);
        EXPECT_STREQ(out.text3, "");  // a null text comes back empty
        EXPECT_EQ(std::memcmp(out.measurements.data(), s.measurements.data(),
                              sizeof s.measurements), 0) << "doubles bit for bit";
        EXPECT_EQ(out.emblemNumber, 3u);
        EXPECT_EQ(out.colour, 0x80123456u);
        EXPECT_EQ(out.dpi, 300u);
    }
}

TEST(TemplateExchange, TextsAreCutAsTheBlockCutsThem) {
    // The face is one character over the 31 that come back. The two texts lie on either side of a
    // limit: 256 characters lose only the last one, 257 lose everything.
    const std::string face32(32, 'a'), text256 = ideographs(256), text257 = ideographs(257);
    Seal s;
    s.face = face32.c_str();
    s.text1 = text256.c_str();
    s.text2 = text257.c_str();
    s.text3 = nullptr;
    Loaded out;
    ASSERT_EQ(out.load(templateText(s).c_str()), 1);
    EXPECT_EQ(std::string(out.face), std::string(31, 'a'));
    // 255 ideographs are 510 bytes, which fit the 512-byte output together with their terminator.
    EXPECT_EQ(std::string(out.text1), ideographs(255));
    EXPECT_STREQ(out.text2, "");  // too long: empty, not shortened
    EXPECT_STREQ(out.text3, "");

    Seal empty;
    empty.face = empty.text1 = empty.text2 = empty.text3 = nullptr;
    Loaded none;
    ASSERT_EQ(none.load(templateText(empty).c_str()), 1);
    for (const char* text : {none.face, none.text1, none.text2, none.text3}) {
        EXPECT_EQ(text[0], '\0');
    }
}

TEST(TemplateExchange, RefusedTextsWriteNothing) {
    const std::string valid = templateText(Seal{});
    // Works on a copy, so each case differs from the valid text in just the characters named.
    auto with = [&](std::size_t at, char c) {
        std::string text = valid;
        text[at] = c;
        return text;
    };
    std::string longer = valid;
    longer.push_back('A');
    // With both '=' replaced, the 594 groups are full and decode to 594 * 3 = 1782 bytes, two more
    // than a template holds.
    std::string noPad = with(2375, 'A');
    noPad[2374] = 'A';
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"2375 characters", valid.substr(0, 2375)},
        {"2377 characters", longer},
        {"no '=': 1782 bytes", noPad},
        {"first '=' at 2375: 1781 bytes", with(2374, 'A')},
        {"first '=' at 2372: 1779 bytes", with(2372, '=')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Checks the table itself: a case labelled with a byte count must have the right length of
        // 2376, so that it is refused for its decoded size, and the other cases must have a wrong
        // length.
        ASSERT_EQ(c.text.size() == 2376, std::string(c.why).find("bytes") != std::string::npos);
        Loaded out;
        EXPECT_EQ(out.load(c.text.c_str()), 0);
        EXPECT_TRUE(out == Loaded()) << "an output was written";
    }
    Loaded out;
    EXPECT_EQ(out.load(nullptr), 0);
    EXPECT_TRUE(out == Loaded());
}

TEST(TemplateExchange, LenientTextsStillLoad) {
    const std::string valid = templateText(Seal{});
    Loaded expected;
    // The load of the untouched text is the reference for the altered ones; without this check,
    // two failed loads would compare equal.
    ASSERT_EQ(expected.load(valid.c_str()), 1);
    auto with = [&](std::size_t at, char c) {
        std::string text = valid;
        text[at] = c;
        return text;
    };
    // The characters after the first "=" only count toward the length; a
    // first "=" at 2373 drops the last byte of the block's reserved bytes,
    // which are not handed back.
    for (const std::string& text : {with(2375, 'A'), with(2375, '-'), with(2375, '\xFF'),
                                    with(2373, '=')}) {
        // The last six characters tell the cases apart, since they differ only at 2373 or 2375.
        SCOPED_TRACE(text.substr(2370));
        Loaded out;
        EXPECT_EQ(out.load(text.c_str()), 1);
        EXPECT_TRUE(out == expected);
    }
    // A character outside the alphabet is decoded, not refused.
    Loaded out;
    // Character 2000 opens group 500, so it feeds byte 1500 of the decoded data. The change may
    // alter what is handed back, so only the return value is checked.
    EXPECT_EQ(out.load(with(2000, '-').c_str()), 1);
}

TEST(TemplateExchange, NullPointersWriteNothing) {
    const std::string valid = templateText(Seal{});
    Loaded out;
    double* m = out.measurements.data();
    // One null output among valid ones is enough for a refusal: first the second text, then
    // measurement 15. Both calls share the same outputs, so the comparison after them covers both.
    EXPECT_EQ(LoadFromBase64(&out.shape, valid.c_str(), out.face, out.text1, nullptr, out.text3,
                             &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9],
                             &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &m[16], &m[17],
                             &m[18], &m[19], &out.emblemNumber, &out.colour, &out.dpi),
              0);
    EXPECT_EQ(LoadFromBase64(&out.shape, valid.c_str(), out.face, out.text1, out.text2,
                             out.text3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                             &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], nullptr,
                             &m[16], &m[17], &m[18], &m[19], &out.emblemNumber, &out.colour,
                             &out.dpi),
              0);
    EXPECT_TRUE(out == Loaded());
    TemplateToBase64(1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);  // nothing to write into
}

}  // namespace
}  // namespace kelvarion::exchange
