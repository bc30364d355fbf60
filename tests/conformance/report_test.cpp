/*
 * Checks how a rule and the findings measured on a seal become a report of verdicts. Each test
 * parses the text in kRule, takes the findings of goodSeal, which satisfy that rule, alters them
 * or adds a face lookup, and passes both to checkFindings. Single findings are then fetched by
 * element and quantity through find, and their verdict, value or note compared. Because the
 * starting seal passes, a failure in the report comes from what the test changed.
 */
#include <gtest/gtest.h>

#include <string>

#include "conformance/report.h"

namespace kelvarion::conformance {
namespace {

// The sections cover the different kinds of requirement: a tolerance (40 ± 0.2 accepts 39.8 to
// 40.2), a range, a count, a thing that must not be there, an optional element, and an emblem with
// no figure at all. The expected values in the tests depend on these numbers, so change both
// together.
const char* const kRule = R"(rule = test
title = a test seal
source = a regulation
[outline]
clause = 1
shape = oval
width = 40 ± 0.2
border = 1 ± 0.1
inner-border = none
[name]
clause = 2
place = upper arc
face = 仿宋
height = 4.2 ± 0.2
arc = 210 .. 260
[number]
clause = 3
place = line 1
face = Arial
characters = 3
measure = inner
width = 1.7 ± 0.1
[sequence]
clause = 4
place = line 2
optional = yes
top = 10 ± 0.2
[emblem]
clause = 5
)";

// Every character gets the same height, which is also the height of the whole text; only the
// widths vary, and the remaining values stay zero.
FoundText text(TextPlace place, std::vector<double> widths, double height) {
    FoundText t;
    t.place = place;
    for (const double w : widths) t.characters.push_back({0, height, w, 0});
    t.height = height;
    return t;
}

// An oval whose name runs over 230 degrees, and "(1)" across the middle.
SealFindings goodSeal() {
    SealFindings f;
    f.width = 40.05;
    f.height = 29.9;
    f.borderWidth = 0.98;
    f.upperArc = text(TextPlace::UpperArc, {4, 4, 4}, 4.25);
    f.upperArc->arcSpan = 230;
    f.lines.push_back(text(TextPlace::Line, {0.6, 1.7, 0.6}, 2.2));
    f.emblem = FoundEmblem{14, 13.3, 12.6};
    return f;
}

// Returns the first match, or nullptr if there is none. The pointer leads into the report's own
// vector, so the report must be a living variable, not a temporary, while the result is used.
const Finding* find(const Report& report, const std::string& element, const std::string& quantity) {
    for (const Finding& f : report.findings) {
        if (f.element == element && f.quantity == quantity) return &f;
    }
    return nullptr;
}

TEST(Report, EveryFigureOfTheRuleGetsALine) {
    const Report report = checkFindings(parseRule(kRule), goodSeal());
    EXPECT_EQ(report.rule, "test");
    EXPECT_EQ(report.title, "a test seal");
    // This holds although the report also contains an Absent and a Note verdict, checked further
    // down: neither counts as a failure.
    EXPECT_TRUE(report.passed());
    struct Expected {
        const char* element;
        const char* quantity;
        Verdict verdict;
        double measured;
    };
    const Expected expected[] = {
        {"outline", "shape", Verdict::Pass, 40.05 / 29.9},
        {"outline", "width", Verdict::Pass, 40.05},
        {"outline", "border width", Verdict::Pass, 0.98},
        {"name", "character height", Verdict::Pass, 4.25},
        {"name", "arc", Verdict::Pass, 230},
        {"number", "characters", Verdict::Pass, 3},
        // The middle character of "(1)", not its brackets.
        {"number", "character width", Verdict::Pass, 1.7},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.element) + " " + e.quantity);
        const Finding* f = find(report, e.element, e.quantity);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->verdict, e.verdict);
        // measured is tested before it is dereferenced because a finding may carry no number.
        ASSERT_TRUE(f->measured);
        EXPECT_DOUBLE_EQ(*f->measured, e.measured);
    }
    const Finding* inner = find(report, "outline", "inner border width");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->verdict, Verdict::Pass);
    // The rule demands that there be no inner border, so its absence is the pass, and the note
    // says so in place of a width.
    EXPECT_EQ(inner->note, "none");
    EXPECT_EQ(find(report, "number", "character width")->clause, "3");
    EXPECT_EQ(find(report, "outline", "width")->unit, "mm");
    EXPECT_EQ(find(report, "outline", "width")->required, "40 ± 0.2");
    // An element the rule gives no figure for need only be there.
    const Finding* emblem = find(report, "emblem", "present");
    ASSERT_NE(emblem, nullptr);
    EXPECT_EQ(emblem->verdict, Verdict::Pass);
    // Only the emblem is removed from a fresh copy. As it is not marked optional, its verdict is
    // Missing and the report fails, unlike the sequence below, which is merely Absent.
    SealFindings withoutEmblem = goodSeal();
    withoutEmblem.emblem.reset();
    const Report missing = checkFindings(parseRule(kRule), withoutEmblem);
    EXPECT_FALSE(missing.passed());
    EXPECT_EQ(find(missing, "emblem", "present")->verdict, Verdict::Missing);
    // The optional sequence is not there; faces are not known from an image.
    const Finding* sequence = find(report, "sequence", "present");
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->verdict, Verdict::Absent);
    // Without a face lookup, one note with an empty element name stands for all the faces.
    const Finding* faces = find(report, "", "faces");
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->verdict, Verdict::Note);
}

TEST(Report, OnlyTheFiguresOutsideTheirLimitsFail) {
    SealFindings f = goodSeal();
    // Three changes break four figures. The arc of 195 is below 210, and an inner border appears
    // where none is allowed. Dropping the closing bracket leaves two characters instead of three,
    // and so none between a first and a last one for the inner width.
    f.upperArc->arcSpan = 195;
    f.innerBorder = true;
    f.innerBorderWidth = 0.4;
    f.lines[0].characters.pop_back();
    const Report report = checkFindings(parseRule(kRule), f);
    EXPECT_FALSE(report.passed());
    std::vector<std::string> failed;
    for (const Finding& finding : report.findings) {
        if (finding.verdict == Verdict::Fail || finding.verdict == Verdict::Missing) {
            failed.push_back(finding.element + " " + finding.quantity);
        }
    }
    // Comparing the whole list also proves that nothing else failed, and that findings keep the
    // order of the rule's sections.
    EXPECT_EQ(failed, (std::vector<std::string>{"outline inner border width", "name arc", "number characters",
                                                 "number character width"}));
}

TEST(Report, AMissingTextOrShapeFails) {
    SealFindings f = goodSeal();
    f.upperArc.reset();
    // Equal sides give a ratio of 1, a circle where the rule wants an oval.
    f.width = 30;
    f.height = 30;
    const Report report = checkFindings(parseRule(kRule), f);
    EXPECT_FALSE(report.passed());
    EXPECT_EQ(find(report, "outline", "shape")->verdict, Verdict::Fail);
    const Finding* name = find(report, "name", "present");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->verdict, Verdict::Missing);
    EXPECT_EQ(name->note, "no text along the upper arc found");
}

TEST(Report, FacesOfADescriptionAreNamed) {
    // The lookup is asked by rule element and may return nothing, as it does here for anything but
    // the name and the number.
    const FaceLookup faces = [](const RuleElement& element) -> std::optional<DrawnFace> {
        if (element.name == "name") return DrawnFace{"仿宋", "AR PL UMing CN", true};
        if (element.name == "number") return DrawnFace{"宋体", "AR PL UMing CN", false};
        return std::nullopt;
    };
    const Report report = checkFindings(parseRule(kRule), goodSeal(), faces);
    const Finding* name = find(report, "name", "face");
    ASSERT_NE(name, nullptr);
    // The described face is the one the rule asks for, so drawing it with a substitute earns a
    // note and not a failure.
    EXPECT_EQ(name->verdict, Verdict::Note);
    EXPECT_EQ(name->note, "仿宋 is not installed: drawn with AR PL UMing CN");
    const Finding* number = find(report, "number", "face");
    ASSERT_NE(number, nullptr);
    // Here the description itself disagrees with the rule, 宋体 against Arial, and this alone makes
    // the report fail.
    EXPECT_EQ(number->verdict, Verdict::Fail);
    EXPECT_EQ(number->note, "described as 宋体");
    // Given a lookup, the report drops the general note on faces, since each face has a finding of
    // its own.
    EXPECT_EQ(find(report, "", "faces"), nullptr);
    EXPECT_FALSE(report.passed());
}

}  // namespace
}  // namespace kelvarion::conformance
