// A template text and a store record saved with the same arguments carry the
// same 1780 bytes: the shape code and the parameter block.
#include <gtest/gtest.h>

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
    for (std::size_t i = 0; i < parameters::kMeasurementCount; ++i) arguments.measurements[i] = 0.25 + static_cast<double>(i);
    arguments.emblemNumber = 2;
    arguments.colour = 0x0000FF;
    arguments.dpi = 300;
    ASSERT_EQ(save("seal", -7, arguments.colour, {}, 0, 0, arguments), 1);

    const parameters::Measurements& m = arguments.measurements;
    std::vector<char> text(exchange::kTemplateTextLength + 1);
    TemplateToBase64(-7, text.data(), arguments.face, arguments.text1, arguments.text2, arguments.text3, m[0],
                     m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
                     m[15], m[16], m[17], m[18], m[19], arguments.emblemNumber, arguments.colour, arguments.dpi);
    std::vector<uint8_t> decoded(1784);
    ASSERT_EQ(exchange::decodeBase64(text.data(), decoded.data()), 1780u);

    const std::vector<uint8_t> record = storeBytes();
    ASSERT_EQ(record.size(), kRecordSize);
    EXPECT_EQ(std::memcmp(decoded.data(), record.data() + 256, 1780), 0);
}

}  // namespace
}  // namespace kelvarion::store::testing
