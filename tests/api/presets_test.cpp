// Presets, the measurement table, the version and descriptions of any size
// through the UTF-8 interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "api_support.h"

namespace kelvarion::test {
namespace {

// Checks the tables the library lists, presets and measurements, and the seals made from presets.
// Both tables are walked by index from 0 until the library returns null. kelvarion_seal_preset
// takes a null-ended list of names and values and allocates a seal, which goes back through
// kelvarion_seal_free; presetSeal gives one by value where only the result matters. The last tests
// cover the version string and how many bytes kelvarion_seal_init_size writes. text() turns null
// into an empty string, so the comparisons treat a text that is not set and an empty one alike.
std::string text(const char* value) { return value == nullptr ? "" : value; }

// Compares the names by content and gives null for a name that is not listed. The tests
// dereference the result at once, so they must ask only for names in the list.
const kelvarion_preset* preset(const std::string& name) {
    for (std::size_t i = 0; const kelvarion_preset* p = kelvarion_preset_at(i); ++i) {
        if (name == p->name) return p;
    }
    return nullptr;
}

TEST(Presets, AreListedWithTheirFields) {
    std::vector<std::string> names;
    for (std::size_t i = 0; const kelvarion_preset* p = kelvarion_preset_at(i); ++i) {
        names.emplace_back(p->name);
        EXPECT_NE(text(p->description), "") << p->name;
        ASSERT_GT(p->field_count, 0u) << p->name;
    }
    // Comparing vectors fixes the order too, which is alphabetical. A new preset has to be added
    // here and in the message expected for "stamp" below.
    EXPECT_EQ(names, (std::vector<std::string>{"company", "contract", "finance", "foreign-invested", "invoice",
                                               "official-county", "official-department", "official-province",
                                               "official-state-council", "one-line", "personal-name"}));
    EXPECT_EQ(kelvarion_preset_count(), names.size());
    // The index just past the last one must give null, because that is what ends each loop over
    // the presets.
    EXPECT_EQ(kelvarion_preset_at(names.size()), nullptr);

    const kelvarion_preset* invoice = preset("invoice");
    // Stops the test if the count is wrong, since fields up to index 3 are read next.
    ASSERT_EQ(invoice->field_count, 4u);
    const kelvarion_preset_field& tax = invoice->fields[1];
    EXPECT_STREQ(tax.name, "tax-number");
    EXPECT_EQ(tax.texts, KELVARION_TEXT2);
    EXPECT_STREQ(tax.sample, "91110108MA01A2B3C4");
    EXPECT_EQ(tax.optional, 0);
    EXPECT_STREQ(invoice->fields[2].sample, "");  // the title has its own text, no sample
    EXPECT_EQ(invoice->fields[3].texts, KELVARION_TEXT_SEQUENCE);
    EXPECT_EQ(invoice->fields[3].optional, 1);
    // Each preset a regulation fixes names its rule and clause.
    EXPECT_STREQ(invoice->rule, "invoice-2011-7");
    EXPECT_NE(std::string(invoice->clause).find("国家税务总局公告2011年第7号"), std::string::npos);
    EXPECT_STREQ(preset("official-state-council")->rule, "state-council-1999-25");
    EXPECT_STREQ(preset("one-line")->rule, "");
    EXPECT_EQ(preset("company")->fields[1].optional, 1);  // a company seal is complete without a code
    // One field can fill several texts, so texts is a set of bits: the name is split over both
    // columns.
    EXPECT_EQ(preset("personal-name")->fields[0].texts, KELVARION_TEXT1 | KELVARION_TEXT2);
}

// fields holds names and values in turn, without the closing null, which the test adds. sequence
// has a default so that only the row that fills it needs to give one.
struct FillCase {
    const char* preset;
    std::vector<const char*> fields;
    uint32_t flags;
    const char* text1;
    const char* text2;
    const char* text3;
    const char* sequence = "";
};

TEST(Presets, FillTheirTextsFromNamedFields) {
    // Without the samples flag a field not given leaves its text empty, but a title falls back to
    // the preset's own text, as in the contract rows. With the flag, missing fields take their
    // samples while given ones stay; the optional sequence number remains empty. Names split by
    // characters, not bytes: four give 2 and 2, three give 2 and 1, one gives 1 and 0. 𠮷 takes
    // four bytes and still counts as one.
    const FillCase cases[] = {
        {"company", {"name", "上海测试有限公司", "code", "3101"}, 0, "上海测试有限公司", "", "3101"},
        {"company", {}, 0, "", "", ""},
        {"contract", {"name", "上海测试有限公司"}, 0, "上海测试有限公司", "合同专用章", ""},
        {"contract", {"title", "销售专用章"}, 0, "", "销售专用章", ""},
        {"contract", {"title", ""}, 0, "", "", ""},  // an empty title is no title
        {"invoice", {"tax-number", "913101"}, 0, "", "913101", "发票专用章"},
        {"invoice", {"name", "上海测试有限公司"}, KELVARION_PRESET_SAMPLES, "上海测试有限公司", "91110108MA01A2B3C4",
         "发票专用章"},
        {"invoice", {"sequence-number", "(2)"}, 0, "", "", "发票专用章", "(2)"},
        {"one-line", {}, KELVARION_PRESET_SAMPLES, "现金收讫", "", ""},
        // A name in two columns: the larger half first, by characters.
        {"personal-name", {"name", "张三丰印"}, 0, "张三", "丰印", ""},
        {"personal-name", {"name", "王五印"}, 0, "王五", "印", ""},
        {"personal-name", {"name", "𠮷野家"}, 0, "𠮷野", "家", ""},
        {"personal-name", {"name", "李"}, 0, "李", "", ""},
        {"personal-name", {}, KELVARION_PRESET_SAMPLES, "李明", "远印", ""},
    };
    const ContextHandle context = makeContext();
    for (const FillCase& c : cases) {
        // fields[1] is the value of the first pair; the test for an empty list keeps it from being
        // read where there is none.
        SCOPED_TRACE(std::string(c.preset) + " " + (c.fields.empty() ? "" : c.fields[1]));
        std::vector<const char*> fields = c.fields;
        // The library gets no count, so the null marks the end of the list.
        fields.push_back(nullptr);
        kelvarion_seal* seal = nullptr;
        ASSERT_EQ(kelvarion_seal_preset(context.get(), c.preset, fields.data(), c.flags, &seal), KELVARION_OK)
            << kelvarion_context_message(context.get());
        EXPECT_EQ(text(seal->text1), c.text1);
        EXPECT_EQ(text(seal->text2), c.text2);
        EXPECT_EQ(text(seal->text3), c.text3);
        EXPECT_EQ(text(seal->sequence), c.sequence);
        // The seal carries its own size, which tells the library which version of the description
        // it was handed.
        EXPECT_EQ(seal->size, sizeof *seal);
        // Reached even when a comparison above fails, because those are EXPECTs; an ASSERT between
        // the call and this line would return and leak the seal.
        kelvarion_seal_free(seal);
    }
}

TEST(Presets, AreCompleteSealsThatRender) {
    const ContextHandle context = makeContext();
    for (std::size_t i = 0; const kelvarion_preset* p = kelvarion_preset_at(i); ++i) {
        SCOPED_TRACE(p->name);
        // The samples fill the fields, so each preset has something to draw without the test
        // knowing its field names.
        const kelvarion_seal seal = presetSeal(p->name, {}, KELVARION_PRESET_SAMPLES);
        ASSERT_EQ(seal.size, sizeof seal);
        EXPECT_EQ(seal.colour, 0xFF0000u);
        EXPECT_EQ(seal.dpi, 300u);
        // A threshold and not an exact count: it rules out an empty or nearly empty image and
        // leaves the glyph shapes free to differ.
        EXPECT_GT(inkCount(renderInk(context.get(), seal)), 1000u) << kelvarion_context_message(context.get());
    }
    // The invoice seal's name, 3.8 mm wide, as the other sizes of its preset;
    // its numbers in Arial.
    EXPECT_EQ(presetSeal("invoice").text1CharWidth, 3.8);
    EXPECT_STREQ(presetSeal("invoice").text2Face, "Arial");
    EXPECT_STREQ(presetSeal("invoice").sequenceFace, "Arial");
    EXPECT_EQ(presetSeal("invoice").text1Face, nullptr);
    EXPECT_EQ(presetSeal("company").emblem, KELVARION_EMBLEM_STAR);
    EXPECT_EQ(presetSeal("invoice").emblem, 0u);
}

TEST(Presets, RefuseWhatTheyDoNotHaveAndSaySo) {
    struct Case {
        const char* preset;
        std::vector<const char*> fields;
        uint32_t flags;
        const char* message;
    };
    // Each row breaks one rule. "name" with a null value looks like a list that ends after a name,
    // and is reported as a missing value. In "ab\xC3\x28" the byte 0xC3 needs a continuation byte
    // and 0x28 is not one; the position counts from 0, so the bad sequence is at byte 2.
    const Case cases[] = {
        {"stamp", {}, 0, "preset: no preset named \"stamp\" (the presets are company, contract, finance, "
                         "foreign-invested, invoice, official-county, official-department, official-province, "
                         "official-state-council, one-line, personal-name)"},
        {nullptr, {}, 0, "preset: null"},
        {"company", {"title", "x"}, 0,
         "fields: the preset \"company\" has no field \"title\" (its fields are name, code)"},
        {"company", {"name", nullptr}, 0, "fields: \"name\" has no value"},
        {"company", {"name", "a", "name", "b"}, 0, "fields: \"name\" is given twice"},
        {"company", {"name", "ab\xC3\x28"}, 0, "name: not UTF-8 (a bad sequence at byte 2)"},
        {"company", {}, 6, "flags: 6 holds flags this library does not know"},
    };
    const ContextHandle context = makeContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<const char*> fields = c.fields;
        fields.push_back(nullptr);
        kelvarion_seal* seal = nullptr;
        EXPECT_EQ(kelvarion_seal_preset(context.get(), c.preset, fields.data(), c.flags, &seal),
                  KELVARION_ERROR_BAD_ARGUMENT);
        // A refused call must leave the caller's pointer null, so there is nothing to free here.
        EXPECT_EQ(seal, nullptr);
        // Searches for the expected words anywhere in the message, so text around them may change.
        EXPECT_NE(std::string(kelvarion_context_message(context.get())).find(c.message), std::string::npos)
            << kelvarion_context_message(context.get());
    }
    EXPECT_EQ(kelvarion_seal_preset(context.get(), "company", nullptr, 0, nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "seal: null");
    kelvarion_seal* seal = nullptr;
    // Without a context there is no message to read, so only the code is checked.
    EXPECT_EQ(kelvarion_seal_preset(nullptr, "company", nullptr, 0, &seal), KELVARION_ERROR_BAD_ARGUMENT);
    kelvarion_seal_free(nullptr);
}

TEST(MeasurementTable, NamesEachFieldOfTheDescriptionWithItsKind) {
    // Stops the test on a wrong count, because the spots below read entries up to index 19 without
    // a null check.
    ASSERT_EQ(kelvarion_measurement_count(), 20u);
    EXPECT_EQ(kelvarion_measurement_at(20), nullptr);
    std::set<std::string> names;
    for (std::size_t i = 0; const kelvarion_measurement* m = kelvarion_measurement_at(i); ++i) {
        names.insert(m->name);
        // The measurements must lie in the description as an unbroken run of doubles from width
        // on, in the table's order: entry 5 is five doubles past width. A field of another type
        // put between them breaks this.
        EXPECT_EQ(m->offset, offsetof(kelvarion_seal, width) + i * sizeof(double)) << m->name;
        EXPECT_NE(text(m->help), "") << m->name;
    }
    // A set drops duplicates, so 20 names here means that no two entries share one.
    EXPECT_EQ(names.size(), 20u);
    // The loop above ties offsets to positions only. These entries tie names and kinds to the real
    // fields, at both ends of the table and in between.
    const struct {
        std::size_t index;
        const char* name;
        std::size_t offset;
        int32_t kind;
    } spots[] = {
        {0, "width", offsetof(kelvarion_seal, width), KELVARION_MEASUREMENT_SIZE},
        {5, "text1Offset", offsetof(kelvarion_seal, text1Offset), KELVARION_MEASUREMENT_OFFSET},
        {6, "text1ArcAngle", offsetof(kelvarion_seal, text1ArcAngle), KELVARION_MEASUREMENT_ANGLE},
        {12, "barOffset", offsetof(kelvarion_seal, barOffset), KELVARION_MEASUREMENT_OFFSET},
        {19, "text3ArcAngle", offsetof(kelvarion_seal, text3ArcAngle), KELVARION_MEASUREMENT_ANGLE},
    };
    for (const auto& spot : spots) {
        const kelvarion_measurement* m = kelvarion_measurement_at(spot.index);
        EXPECT_STREQ(m->name, spot.name);
        EXPECT_EQ(m->offset, spot.offset);
        EXPECT_EQ(m->kind, spot.kind);
    }
}

TEST(Version, IsTheHeadersVersion) {
    // Built from the three numbers, then compared with the library's string and the header's own,
    // so a new version has to change all of them together.
    const std::string expected = std::to_string(KELVARION_VERSION_MAJOR) + "." +
                                 std::to_string(KELVARION_VERSION_MINOR) + "." +
                                 std::to_string(KELVARION_VERSION_PATCH);
    EXPECT_EQ(kelvarion_version(), expected);
    EXPECT_STREQ(kelvarion_version(), KELVARION_VERSION_STRING);
}

TEST(SealInit, WritesNoMoreThanTheCallersSize) {
    // A caller built against a later header has a larger description: it
    // is zeroed to its own size, which the library takes as long as the
    // added fields stay zero; nothing past it is touched.
    std::vector<uint8_t> bytes(sizeof(kelvarion_seal) + 64 + 16, 0xAB);
    auto* later = reinterpret_cast<kelvarion_seal*>(bytes.data());
    ASSERT_EQ(kelvarion_seal_init_size(later, sizeof(kelvarion_seal) + 64), KELVARION_OK);
    // The size kept is the caller's, not the library's own, while the fields the library knows
    // still get their defaults, such as 300 dpi.
    EXPECT_EQ(later->size, sizeof(kelvarion_seal) + 64);
    EXPECT_EQ(later->dpi, 300u);
    for (std::size_t i = sizeof(kelvarion_seal); i < sizeof(kelvarion_seal) + 64; ++i) ASSERT_EQ(bytes[i], 0) << i;
    for (std::size_t i = sizeof(kelvarion_seal) + 64; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xAB) << i;

    // A size no description has: refused, nothing written.
    std::vector<uint8_t> older(sizeof(kelvarion_seal), 0xAB);
    auto* small = reinterpret_cast<kelvarion_seal*>(older.data());
    // 40 bytes is too small and 1,048,576 too large. The second is far more than the buffer holds,
    // so the refusal has to come before any write.
    EXPECT_EQ(kelvarion_seal_init_size(small, 40), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_seal_init_size(small, 1u << 20), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(older, std::vector<uint8_t>(sizeof(kelvarion_seal), 0xAB));
    EXPECT_EQ(kelvarion_seal_init_size(nullptr, sizeof(kelvarion_seal)), KELVARION_ERROR_BAD_ARGUMENT);

    // The plain call takes no size and must record that of this header's description, along with
    // the default shape and colour.
    kelvarion_seal seal;
    EXPECT_EQ(kelvarion_seal_init(&seal), KELVARION_OK);
    EXPECT_EQ(seal.size, sizeof seal);
    EXPECT_EQ(seal.shape, KELVARION_SHAPE_ROUND);
    EXPECT_EQ(seal.colour, 0xFF0000u);
}

}  // namespace
}  // namespace kelvarion::test
