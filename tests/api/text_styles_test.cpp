// What a description says beyond MakeSeal's arguments: a face and weight
// for each text, the sequence number, the inner border's own width; and
// descriptions of the first size, without those fields.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "api_support.h"
#include "conformance/seal_findings.h"

namespace kelvarion::test {
namespace {

// An oval with one text across the middle, the others empty.
kelvarion_seal numberOnly(const char* face) {
    kelvarion_seal seal;
    // Sets every field this helper leaves alone, so it has to run before the assignments below.
    kelvarion_seal_init(&seal);
    seal.face = face;
    seal.text2 = "91110108MA01A2B3C4";
    seal.width = 40;
    seal.height = 30;
    seal.borderWidth = 1;
    seal.text2CharWidth = 2.9;
    seal.text2CharHeight = 6;
    // Offsets count downwards from the centre to the top of the text: with a height of 6, -3 puts
    // the text from 3 above the centre to 3 below it.
    seal.text2Offset = -3;
    return seal;
}

// The view points into rows.pixels and copies nothing, so rows must outlive it.
conformance::InkView viewOf(const InkRows& rows, uint32_t dpi) {
    return {rows.pixels.data(), static_cast<uint32_t>(rows.width), static_cast<uint32_t>(rows.height),
            static_cast<std::size_t>(rows.width), dpi};
}

TEST(TextStyles, ATextsOwnFaceDrawsItAsTheSealsFaceWould) {
    const ContextHandle context = makeContext();
    kelvarion_seal own = numberOnly("宋体");
    own.text2Face = "Arial";
    const InkRows arial = renderInk(context.get(), numberOnly("Arial"));
    // Two empty pictures would compare equal, so the reference must hold pixels before anything is
    // compared with it.
    ASSERT_FALSE(arial.pixels.empty());
    EXPECT_EQ(renderInk(context.get(), own), arial);
    // Shows that the two faces draw differently here; otherwise the equality above would hold even
    // if text2Face were ignored.
    EXPECT_NE(renderInk(context.get(), numberOnly("宋体")), arial);
    // The other texts keep the seal's face.
    own.text1Face = nullptr;
    // Only text2 is set, so a face for another text has no characters to act on and the picture
    // must not change.
    own.text3Face = "黑体";
    EXPECT_EQ(renderInk(context.get(), own), arial);
}

TEST(TextStyles, AWeightOfZeroIsTheShapesOwn) {
    const ContextHandle context = makeContext();
    kelvarion_seal seal = numberOnly("Arial");
    const InkRows bold = renderInk(context.get(), seal);
    // 700 spelled out must match the weight left unset, which is what this shape uses for its
    // second text.
    seal.text2Weight = 700;
    EXPECT_EQ(renderInk(context.get(), seal), bold);
    seal.text2Weight = 400;
    const InkRows regular = renderInk(context.get(), seal);
    ASSERT_FALSE(regular.pixels.empty());
    EXPECT_NE(regular, bold);
    // Fewer inked pixels show that 400 is lighter, not merely different.
    EXPECT_LT(inkCount(regular), inkCount(bold));
}

TEST(TextStyles, TheSequenceNumberIsALineOfItsOwnBelowTheCentre) {
    const ContextHandle context = makeContext();
    // Drawn as a second text whose top lies as far below the centre (there
    // is no emblem square) in the same face, size and weight.
    kelvarion_seal sequence = numberOnly("Arial");
    // With the second text gone, the sequence number is the only text left to draw.
    sequence.text2 = nullptr;
    sequence.sequence = "(1)";
    sequence.sequenceFace = "Arial";
    sequence.sequenceCharWidth = 3;
    sequence.sequenceCharHeight = 3.6;
    sequence.sequenceOffset = 9.5;
    kelvarion_seal asText2 = numberOnly("Arial");
    asText2.text2 = "(1)";
    asText2.text2CharWidth = 3;
    asText2.text2CharHeight = 3.6;
    asText2.text2Offset = 9.5;
    const InkRows drawn = renderInk(context.get(), sequence);
    ASSERT_FALSE(drawn.pixels.empty());
    EXPECT_EQ(drawn, renderInk(context.get(), asText2));
    // Only round seals have one.
    kelvarion_seal rectangle = sequence;
    rectangle.shape = KELVARION_SHAPE_RECTANGLE_ONE_LINE;
    kelvarion_seal plain = rectangle;
    plain.sequence = nullptr;
    EXPECT_EQ(renderInk(context.get(), rectangle), renderInk(context.get(), plain));
}

TEST(TextStyles, TheInnerBorderHasItsOwnWidth) {
    const ContextHandle context = makeContext();
    kelvarion_seal seal = companySeal();
    seal.innerBorderGap = 0.8;
    for (const double width : {0.0, 0.3, 0.6}) {
        SCOPED_TRACE(width);
        seal.innerBorderWidth = width;
        // The expected values are the same at both resolutions, so the findings are in the seal's
        // units and not in pixels.
        for (const uint32_t dpi : {300u, 600u}) {
            seal.dpi = dpi;
            const InkRows rows = renderInk(context.get(), seal);
            const std::optional<conformance::SealFindings> found = conformance::analyseSeal(viewOf(rows, dpi));
            // The assertions end the test before an empty optional is dereferenced.
            ASSERT_TRUE(found);
            ASSERT_TRUE(found->innerBorder);
            EXPECT_NEAR(found->borderWidth, 1.2, 0.1);
            // Zero means the outer border's width, 1.2. The tolerance keeps the cases apart: 0.3
            // accepts 0.2 to 0.4, and 0.6 accepts 0.5 to 0.7.
            EXPECT_NEAR(found->innerBorderWidth, width == 0 ? 1.2 : width, 0.1);
            EXPECT_NEAR(found->innerBorderGap, 0.8, 0.12);
            // The name keeps its offset from the inner border.
            ASSERT_TRUE(found->upperArc);
            EXPECT_NEAR(found->upperArc->gap, 0.8, 0.25);
        }
    }
    // Without a gap there is no inner border, whatever its width.
    seal.innerBorderGap = 0;
    seal.innerBorderWidth = 0.3;
    // Copied after the gap is cleared, so the two seals differ only in innerBorderWidth.
    kelvarion_seal plain = seal;
    plain.innerBorderWidth = 0;
    EXPECT_EQ(renderInk(context.get(), seal), renderInk(context.get(), plain));
}

TEST(TextStyles, ADescriptionOfTheFirstSizeIsTaken) {
    const ContextHandle context = makeContext();
    kelvarion_seal full = companySeal();
    kelvarion_seal first;
    std::memset(&first, 0xAB, sizeof first);  // what lies past its size must not be read
    ASSERT_EQ(kelvarion_seal_init_size(&first, KELVARION_SEAL_SIZE_1), KELVARION_OK);
    EXPECT_EQ(first.size, KELVARION_SEAL_SIZE_1);
    // The first byte past the given size still has the fill pattern, so the initialiser did not
    // write there.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&first)[KELVARION_SEAL_SIZE_1], 0xAB);
    std::memcpy(&first, &full, KELVARION_SEAL_SIZE_1);
    // The copy above also brought over full's own size, which would announce fields that first
    // holds only as 0xAB bytes.
    first.size = KELVARION_SEAL_SIZE_1;
    const InkRows expected = renderInk(context.get(), full);
    ASSERT_FALSE(expected.pixels.empty());
    EXPECT_EQ(renderInk(context.get(), first), expected);
    kelvarion_seal other;
    // A size that falls between known layouts is refused, not rounded down.
    EXPECT_EQ(kelvarion_seal_init_size(&other, KELVARION_SEAL_SIZE_1 + 4), KELVARION_ERROR_BAD_ARGUMENT);
}

TEST(TextStyles, TheStoreTakesOnlyWhatTheFifteenExportsDraw) {
    const ContextHandle context = makeContext();
    // The process id keeps test runs going on at the same time from sharing a store.
    const std::string store = ::testing::TempDir() + "kelvarion-text-styles-" + std::to_string(::getpid()) + ".dat";
    // Clears what an earlier run may have left; the result is ignored because the file is normally
    // absent.
    std::remove(store.c_str());
    const struct {
        const char* field;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(kelvarion_seal&);
    } cases[] = {
        {"text2Face", [](kelvarion_seal& s) { s.text2Face = "Arial"; }},
        {"text1Weight", [](kelvarion_seal& s) { s.text1Weight = 400; }},
        {"sequence", [](kelvarion_seal& s) {
             s.sequence = "(1)";
             s.sequenceCharWidth = 2;
             s.sequenceCharHeight = 3;
         }},
        {"innerBorderWidth", [](kelvarion_seal& s) {
             // The gap is needed for an inner border to exist at all; the message must still name
             // the width, not the gap.
             s.innerBorderGap = 1;
             s.innerBorderWidth = 0.3;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh seal for each case, so that one change cannot cause the refusal expected of the
        // next.
        kelvarion_seal seal = companySeal();
        c.change(seal);
        EXPECT_EQ(kelvarion_template_save(context.get(), store.c_str(), "发票章", &seal), KELVARION_ERROR_BAD_ARGUMENT);
        // rfind from position 0 can match only at the start, so 0 means the message begins with
        // the field's name, as in "text2Face: the template store".
        EXPECT_EQ(std::string(kelvarion_context_message(context.get())).rfind(std::string(c.field) + ": the template store", 0),
                  0u)
            << kelvarion_context_message(context.get());
        int32_t index = -1;
        // A refused save must leave no template under that name.
        EXPECT_EQ(kelvarion_template_find(context.get(), store.c_str(), "发票章", &index), KELVARION_ERROR_NOT_FOUND);
    }
    const kelvarion_seal plain = companySeal();
    // The same name and path succeed without the extra fields, so the refusals above came from
    // those fields.
    EXPECT_EQ(kelvarion_template_save(context.get(), store.c_str(), "发票章", &plain), KELVARION_OK);
    std::remove(store.c_str());
}

}  // namespace
}  // namespace kelvarion::test
