// The layout check and fit through the UTF-8 interface: findings as data
// (kind, text, characters, by how much), and fit that leaves nothing to find.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api_support.h"

namespace kelvarion::test {
namespace {

// Puts seals with known faults through kelvarion_seal_check and compares the findings field by
// field, then checks that kelvarion_seal_fit clears them by changing the arc texts' measurements
// alone. Each test makes its own context and a seal held by value; check() runs the library call
// and hands back the list in an owning handle, and findingOf() picks one kind out of it. Refused
// calls are judged by their error code and by the context's message, which is read straight after
// the call it belongs to.
struct FindingsDeleter {
    void operator()(kelvarion_findings* findings) const { kelvarion_findings_free(findings); }
};
using FindingsHandle = std::unique_ptr<kelvarion_findings, FindingsDeleter>;

// EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
// return. After a failed call the pointer may still be null, and the handle is then empty.
FindingsHandle check(kelvarion_context* context, const kelvarion_seal& seal) {
    kelvarion_findings* findings = nullptr;
    EXPECT_EQ(kelvarion_seal_check(context, &seal, &findings), KELVARION_OK) << kelvarion_context_message(context);
    return FindingsHandle(findings);
}

// Gives the first finding of the kind, or null if there is none. The pointer goes into the list
// itself, so it is good only while the handle that owns the list lives.
const kelvarion_finding* findingOf(const kelvarion_findings& findings, int32_t kind) {
    for (std::size_t i = 0; i < findings.count; ++i) {
        if (findings.findings[i].kind == kind) return &findings.findings[i];
    }
    return nullptr;
}

TEST(LayoutCheck, PresetsHaveNothingToFind) {
    const ContextHandle context = makeContext();
    // The walk ends at the first null, so a preset added to the library is tested here without a
    // change.
    for (std::size_t i = 0; const kelvarion_preset* p = kelvarion_preset_at(i); ++i) {
        SCOPED_TRACE(p->name);
        const FindingsHandle findings = check(context.get(), presetSeal(p->name, {}, KELVARION_PRESET_SAMPLES));
        ASSERT_TRUE(findings);
        // The message after << is evaluated only when the comparison fails, that is when count is
        // not 0, so findings[0] is not read from an empty list.
        EXPECT_EQ(findings->count, 0u) << findings->findings[0].message;
    }
}

TEST(LayoutCheck, SaysWhatIsWrongWhereAndByHowMuch) {
    // One row for each kind of finding tested. Texts are numbered from 1, with 0 for no text;
    // characters count from 0, so a row with character 0 goes with a message that says "character
    // 1".
    struct Case {
        const char* name;
        // Called inside the loop after SCOPED_TRACE, so a failure while the seal is built is
        // reported under the row's name.
        std::function<kelvarion_seal()> seal;
        int32_t kind;
        int32_t text, otherText;
        uint32_t character, otherCharacter, pairs;
        double millimetres, tolerance;  // tolerance < 0: only more than 0
        // 1 in the two rows that name text1ArcAngle and text1CharWidth, which fit may change on a
        // round seal. The one-line row names text1CharWidth too but has 0, as fit refuses that
        // shape.
        int32_t fitHelps;
        const char* fields;
        const char* message;  // its start
    };
    // Makes a row's seal function from a change to the company preset. The inner lambda captures
    // the change by value because it is called long after this parameter is gone.
    const auto company = [](std::function<void(kelvarion_seal&)> change) {
        return [change] {
            kelvarion_seal s = presetSeal("company", {}, KELVARION_PRESET_SAMPLES);
            change(s);
            return s;
        };
    };
    // The amounts are worked out by hand. A quarter of the 42 mm seal is 10.5 mm, so a border of
    // 30 mm is 19.5 mm too wide; an emblem of 100 mm where 28.02 mm fits is about 71.98 mm too
    // large.
    const Case cases[] = {
        // 42 mm, 240 degrees: eleven characters of 5.6 mm stand apart, twelve touch.
        {"twelve characters", [] { return companySeal("北京星河科技有限公司测试"); },
         KELVARION_FINDING_CHARACTERS_OVERLAP, 1, 0, 0, 1, 11, 0, -1, 1, "text1ArcAngle, text1CharWidth",
         "text1: 11 pairs of characters overlap (the first: \"北\" and \"京\")"},
        {"border", company([](kelvarion_seal& s) { s.borderWidth = 30; }), KELVARION_FINDING_BORDER_TOO_WIDE, 0, 0, 0,
         0, 0, 19.5, 1e-9, 0, "borderWidth", "the border (borderWidth 30 mm) is wider than a quarter of the seal"},
        // The largest square inside the border's inner edge: 2 x 234 px / sqrt(2), 28.02 mm.
        {"emblem", company([](kelvarion_seal& s) { s.emblemSize = 100; }), KELVARION_FINDING_EMBLEM_TOO_LARGE, 0, 0, 0,
         0, 0, 100 - 468 / std::sqrt(2.0) * 25.4 / 300, 0.01, 0, "emblemSize", "the emblem (emblemSize 100 mm)"},
        {"no room", company([](kelvarion_seal& s) { s.text1Offset = 25; }), KELVARION_FINDING_ARC_WITHOUT_ROOM, 1, 0, 0,
         0, 0, -1, -1, 0, "text1Offset", "text1 lies outside the seal: text1Offset 25 mm"},
        {"into the border", company([](kelvarion_seal& s) { s.text1Offset = -0.8; }), KELVARION_FINDING_INTO_BORDER, 1,
         0, 0, 0, 0, -1, -1, 1, "text1ArcAngle, text1CharWidth", "text1 runs into the border at character 1"},
        {"outside", [] { return presetSeal("one-line", {"title", "现金收讫现金收讫"}); }, KELVARION_FINDING_OUTSIDE_SEAL, 1,
         0, 0, 0, 0, -1, -1, 0, "text1CharWidth, text1CharHeight", "text1 runs outside the seal at character 1"},
        {"texts", [] {
             kelvarion_seal s = presetSeal("invoice", {}, KELVARION_PRESET_SAMPLES);
             // Moving text3 alone makes the two texts meet, yet the finding names the measurements
             // of both, the lower text first.
             s.text3Offset = -3;
             return s;
         },
         KELVARION_FINDING_TEXTS_OVERLAP, 2, 3, 0, 0, 0, -1, -1, 0, "text2CharWidth, text2Offset, text3CharWidth, text3Offset",
         "text2 and text3 overlap"},
    };
    const ContextHandle context = makeContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FindingsHandle findings = check(context.get(), c.seal());
        ASSERT_TRUE(findings);
        // Looked up by kind and not taken from index 0, so the seal may have other findings as
        // well, in any order.
        const kelvarion_finding* f = findingOf(*findings, c.kind);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->text, c.text);
        EXPECT_EQ(f->other_text, c.otherText);
        EXPECT_EQ(f->character, c.character);
        EXPECT_EQ(f->other_character, c.otherCharacter);
        EXPECT_EQ(f->pairs, c.pairs);
        // The row's millimetres are not read in this case.
        if (c.tolerance < 0) {
            EXPECT_GT(f->millimetres, 0);
        } else {
            EXPECT_NEAR(f->millimetres, c.millimetres, c.tolerance);
        }
        EXPECT_EQ(f->fit_helps, c.fitHelps);
        EXPECT_STREQ(f->fields, c.fields);
        // rfind with position 0 can match only at the start, so this is a prefix test and the
        // message may go on after it.
        EXPECT_EQ(std::string(f->message).rfind(c.message, 0), 0u) << f->message;
    }
}

TEST(LayoutCheck, OverlapIsMeasured) {
    // Narrower characters overlap less: the amount follows the cause.
    const ContextHandle context = makeContext();
    kelvarion_seal seal = companySeal("北京星河科技有限公司测试");
    // Larger than any real overlap, so the first width passes the comparison below.
    double previous = 1e9;
    // Widest first, since each overlap must be smaller than the one before. Twelve characters of
    // 5.6 mm already touch, so all three widths still give the finding.
    for (const double width : {6.5, 6.0, 5.8}) {
        seal.text1CharWidth = width;
        const FindingsHandle findings = check(context.get(), seal);
        const kelvarion_finding* f = findingOf(*findings, KELVARION_FINDING_CHARACTERS_OVERLAP);
        ASSERT_NE(f, nullptr) << width;
        EXPECT_LT(f->millimetres, previous) << width;
        previous = f->millimetres;
    }
}

TEST(LayoutCheck, CharactersOfNoSizeReachNoDepth) {
    // A description with only its shape, size and name: the name's
    // characters have no width or height, so nothing can be measured
    // overlapping, and no finding gives a figure beyond the seal.
    const ContextHandle context = makeContext();
    kelvarion_seal seal;
    // The seal is uninitialised until this call fills it, so the test stops here if it fails.
    ASSERT_EQ(kelvarion_seal_init(&seal), KELVARION_OK);
    seal.shape = KELVARION_SHAPE_ROUND;
    seal.width = seal.height = 40;
    seal.text1 = "ACME";
    const FindingsHandle findings = check(context.get(), seal);
    ASSERT_TRUE(findings);
    EXPECT_EQ(findingOf(*findings, KELVARION_FINDING_CHARACTERS_OVERLAP), nullptr);
    for (std::size_t i = 0; i < findings->count; ++i) {
        // The absolute value also catches a large negative figure; 40 is the seal's width and
        // height in millimetres.
        EXPECT_LE(std::fabs(findings->findings[i].millimetres), 40) << findings->findings[i].message;
    }
}

TEST(Fit, LeavesNothingToFindForNamesOfAnyLength) {
    const std::string name = "北京星河科技有限公司测试印章制作中心上海分部广州分公司深圳分公司天津分公司";
    const ContextHandle context = makeContext();
    for (const char* preset : {"company", "invoice", "foreign-invested"}) {
        for (const std::size_t length : {2u, 12u, 40u}) {
            SCOPED_TRACE(std::string(preset) + ", " + std::to_string(length) + " characters");
            // Each character of the name takes three bytes in UTF-8, so a length of 12 takes the
            // first 36 bytes and no cut falls inside a character.
            const std::string text = name.substr(0, length * 3);
            kelvarion_seal seal = presetSeal(preset, {"name", text.c_str()}, KELVARION_PRESET_SAMPLES);
            const kelvarion_seal before = seal;
            ASSERT_EQ(kelvarion_seal_fit(context.get(), &seal), KELVARION_OK) << kelvarion_context_message(context.get());
            const FindingsHandle findings = check(context.get(), seal);
            EXPECT_EQ(findings->count, 0u) << findings->findings[0].message;
            // Only the arc texts' measurements move.
            kelvarion_seal others = seal;
            // The six measurements fit may change are set back, so whatever else it changed is
            // left for memcmp to see.
            others.text1CharWidth = before.text1CharWidth;
            others.text1CharHeight = before.text1CharHeight;
            others.text1ArcAngle = before.text1ArcAngle;
            others.text3CharWidth = before.text3CharWidth;
            others.text3CharHeight = before.text3CharHeight;
            others.text3ArcAngle = before.text3ArcAngle;
            // The bytes include the text pointers, so fit must leave the same pointers in place,
            // not just equal texts.
            EXPECT_EQ(std::memcmp(&others, &before, sizeof seal), 0);
            if (length == 2) {
                // A short name keeps its characters and takes a narrower arc.
                EXPECT_EQ(seal.text1CharWidth, before.text1CharWidth);
                EXPECT_LT(seal.text1ArcAngle, 90);
            }
            // For the length of 12 it stays open whether the width or the arc gives way; only the
            // empty findings and the untouched fields are required.
            if (length == 40) {
                EXPECT_LT(seal.text1CharWidth, before.text1CharWidth);
            }
        }
    }
}

TEST(Fit, RefusesASealWithoutArcTexts) {
    const ContextHandle context = makeContext();
    kelvarion_seal seal = presetSeal("one-line", {}, KELVARION_PRESET_SAMPLES);
    const kelvarion_seal before = seal;
    EXPECT_EQ(kelvarion_seal_fit(context.get(), &seal), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "shape: 4: only a round seal has arc texts to fit");
    // A refused fit must leave the seal exactly as it was.
    EXPECT_EQ(std::memcmp(&seal, &before, sizeof seal), 0);
    EXPECT_EQ(kelvarion_seal_fit(context.get(), nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "seal: null");

    // Starts as null so that the check further down can tell that a refused call stored nothing
    // here.
    kelvarion_findings* findings = nullptr;
    EXPECT_EQ(kelvarion_seal_check(context.get(), &seal, nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "findings: null");
    // 0xC3 opens a two-byte sequence, and the string ends before its second byte.
    seal.text2 = "\xC3";
    EXPECT_EQ(kelvarion_seal_check(context.get(), &seal, &findings), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_NE(std::string(kelvarion_context_message(context.get())).find("text2: not UTF-8"), std::string::npos);
    EXPECT_EQ(findings, nullptr);
    kelvarion_findings_free(nullptr);
}

}  // namespace
}  // namespace kelvarion::test
