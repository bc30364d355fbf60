// A template text and a store record saved with the same arguments carry the
// same 1780 bytes: the shape code and the parameter block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/store_fixture.h"
#include "exchange/base64_codec.h"
#include "exchange/template_exchange.h"
#include "kelvarion.h"

namespace kelvarion::store::testing {
namespace {

using TemplateTextAndStore = StoreTest;

TEST_F(TemplateTextAndStore, DecodedTextEqualsTheRecordAfterItsName) {
    parameters::SealArguments arguments;
    arguments.face = "\xCB\xCE\xCC\xE5";  // 宋体
    arguments.text1 = "\xD0\xC7\xBA\xD3";  // 星河
    arguments.text3 = "1101081234567";
    // The values run from 0.25 to 19.25, all different and exact in binary, so two measurements
    // that change places would show in the comparison.
    for (std::size_t i = 0; i < parameters::kMeasurementCount; ++i) arguments.measurements[i] = 0.25 + static_cast<double>(i);
    arguments.emblemNumber = 2;
    arguments.colour = 0x0000FF;
    arguments.dpi = 300;
    // The shape code -7 goes both here and into the text below; a negative value also shows that
    // the sign survives in both forms.
    ASSERT_EQ(save("seal", -7, arguments.colour, {}, 0, 0, arguments), 1);

    const parameters::Measurements& m = arguments.measurements;
    // The extra byte is for the terminator that follows the 2376 characters.
    std::vector<char> text(exchange::kTemplateTextLength + 1);
    TemplateToBase64(-7, text.data(), arguments.face, arguments.text1, arguments.text2, arguments.text3, m[0],
                     m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
                     m[15], m[16], m[17], m[18], m[19], arguments.emblemNumber, arguments.colour, arguments.dpi);
    std::vector<uint8_t> decoded(1784);
    ASSERT_EQ(exchange::decodeBase64(text.data(), decoded.data()), 1780u);

    const std::vector<uint8_t> record = storeBytes();
    // Checked before the comparison reads 1780 bytes from offset 256, which a shorter record could
    // not supply.
    ASSERT_EQ(record.size(), kRecordSize);
    // The record opens with 256 bytes for the name; the shape code and the block follow, in the
    // same order as in the text.
    EXPECT_EQ(std::memcmp(decoded.data(), record.data() + 256, 1780), 0);
}

// Doubles are stored and handed back as bits, never as numbers: signalling
// NaNs (which one load through the x87 unit makes quiet), quiet NaNs with
// payloads, negative zero and the smallest subnormal come back unchanged
// from the store record, the template text and both loads.
TEST_F(TemplateTextAndStore, EveryExportKeepsTheBitsOfEveryDouble) {
    double m[20];
    uint64_t bits[20];
    for (int i = 0; i < 20; ++i) {
        // The first three are signalling NaNs, whose top fraction bit is clear. Then come a quiet
        // NaN with payload 3, negative zero and the smallest subnormal.
        const uint64_t kinds[] = {0x7FF0000000000001u, 0xFFF0000000000002u, 0x7FF4000000000000u,
                                  0x7FF8000000000003u, 0x8000000000000000u, 0x0000000000000001u};
        // Each further run through the six kinds adds 0x10, so all twenty patterns differ. For i =
        // 7 this gives kinds[1] + 0x10 = 0xFFF0000000000012. Only i = 4 is negative zero itself; i
        // = 10 becomes the subnormal 0x8000000000000010.
        bits[i] = kinds[i % 6] + static_cast<uint64_t>(i / 6) * 0x10u;
        // Copies the bits, since a cast would convert the integer's value to a double instead.
        std::memcpy(&m[i], &bits[i], sizeof m[i]);
    }
    ASSERT_EQ(SaveToTemplate(1, "bits", "", "", "", "", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9],
                             m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19], 0, 0xFF, 300,
                             nullptr, 0, 0),
              1);
    std::vector<char> text(exchange::kTemplateTextLength + 1);
    TemplateToBase64(1, text.data(), "", "", "", "", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9],
                     m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19], 0, 0xFF, 300);
    std::vector<uint8_t> decoded(1784);
    ASSERT_EQ(exchange::decodeBase64(text.data(), decoded.data()), 1780u);
    const std::vector<uint8_t> record = storeBytes();
    ASSERT_EQ(record.size(), kRecordSize);
    // The offset is 256 for the name, 4 for the shape code and 1600 for what precedes the
    // measurements in the block. The twenty doubles take the next 160 bytes. In the decoded text
    // there is no name, so they start at 4 + 1600.
    EXPECT_EQ(std::memcmp(record.data() + 260 + 1600, bits, sizeof bits), 0);
    EXPECT_EQ(std::memcmp(decoded.data() + 4 + 1600, bits, sizeof bits), 0);

    int32_t shape;
    char face[64], t1[512], t2[512], t3[512];
    uint32_t emblem, colour, dpi;
    // Round 0 reads the store record back by its name, round 1 reads the text; both must return
    // the same bits.
    for (int from = 0; from < 2; ++from) {
        double out[20];
        // None of the twenty patterns is all zero, so a measurement that a load leaves out cannot
        // pass, nor can the first round's results stand in for the second's.
        std::memset(out, 0, sizeof out);
        const int32_t loaded =
            from == 0 ? LoadFromTemplate(&shape, "bits", face, t1, t2, t3, &out[0], &out[1], &out[2], &out[3],
                                         &out[4], &out[5], &out[6], &out[7], &out[8], &out[9], &out[10], &out[11],
                                         &out[12], &out[13], &out[14], &out[15], &out[16], &out[17], &out[18],
                                         &out[19], &emblem, &colour, &dpi)
                      : LoadFromBase64(&shape, text.data(), face, t1, t2, t3, &out[0], &out[1], &out[2], &out[3],
                                       &out[4], &out[5], &out[6], &out[7], &out[8], &out[9], &out[10], &out[11],
                                       &out[12], &out[13], &out[14], &out[15], &out[16], &out[17], &out[18],
                                       &out[19], &emblem, &colour, &dpi);
        ASSERT_EQ(loaded, 1);
        EXPECT_EQ(std::memcmp(out, bits, sizeof bits), 0) << (from == 0 ? "LoadFromTemplate" : "LoadFromBase64");
    }
}

}  // namespace
}  // namespace kelvarion::store::testing
