/*
 * Checks that rule texts become the right Rule objects and that bad texts are refused. Good texts,
 * built in or written here, go through parseRule, and the elements, limits and script hints that
 * come out are compared with the text. Bad texts go through the same call and must throw a
 * RuleError with a line number and a telling phrase.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "conformance/rule.h"

namespace kelvarion::conformance {
namespace {

// The list is asserted non-empty first, since the loop would check nothing on an empty one.
TEST(Rule, BuiltinRulesParse) {
    ASSERT_FALSE(builtinRules().empty());
    for (const BuiltinRule& builtin : builtinRules()) {
        SCOPED_TRACE(builtin.name);
        const Rule rule = parseRule(builtin.text);
        EXPECT_EQ(rule.name, builtin.name);
        EXPECT_FALSE(rule.title.empty());
        EXPECT_FALSE(rule.source.empty());
        for (const RuleElement& element : rule.elements) EXPECT_FALSE(element.clause.empty()) << element.name;
    }
    EXPECT_EQ(findBuiltinRule("no-such-rule"), nullptr);
}

TEST(Rule, ReadsSectionsPlacesAndLimits) {
    const Rule rule = parseRule(R"(# a rule
rule = test-rule
title = a test   # with a comment
source = nowhere

[outline]
shape = round
diameter = 42 ± 0.2 mm
border = 1.2 +- 0.1
inner-border = none

[name]
place = upper arc
clause = 3
height = 5.5 .. 6.5
arc = >= 200°
gap = <= 1 mm
characters = 10

[number]
place = line 2
script = latin
measure = inner
optional = yes
face = Arial
top = 10 ± 0.2
length = ≤ 26.5
)");
    EXPECT_EQ(rule.name, "test-rule");
    EXPECT_EQ(rule.title, "a test");
    ASSERT_EQ(rule.elements.size(), 3u);
    const RuleElement& outline = rule.elements[0];
    EXPECT_EQ(outline.place, PlaceKind::Outline);
    EXPECT_EQ(outline.round, true);
    // Shape sets only the round field, while diameter gives two requirements, width and height.
    // With border and inner-border that makes 2 + 1 + 1 = 4, and fixes the indexes below.
    ASSERT_EQ(outline.requirements.size(), 4u);
    EXPECT_EQ(outline.requirements[0].quantity, Quantity::Width);
    EXPECT_EQ(outline.requirements[1].quantity, Quantity::Height);
    // The tolerance goes both ways: 42 - 0.2 = 41.8 here, and 1.2 + 0.1 = 1.3 for the border,
    // where +- reads like ±.
    EXPECT_DOUBLE_EQ(outline.requirements[1].limit.low, 41.8);
    EXPECT_DOUBLE_EQ(outline.requirements[2].limit.high, 1.3);
    EXPECT_TRUE(outline.requirements[3].absent);

    const RuleElement& name = rule.elements[1];
    EXPECT_EQ(name.place, PlaceKind::UpperArc);
    EXPECT_EQ(name.clause, "3");
    ASSERT_EQ(name.requirements.size(), 4u);
    EXPECT_EQ(name.requirements[0].quantity, Quantity::CharacterHeight);
    // Both ends of a range belong to it.
    EXPECT_TRUE(name.requirements[0].limit.holds(5.5) && name.requirements[0].limit.holds(6.5));
    EXPECT_FALSE(name.requirements[0].limit.holds(6.51));
    // A one-sided limit leaves its other end infinite.
    EXPECT_EQ(name.requirements[1].limit.high, INFINITY);
    EXPECT_EQ(name.requirements[2].limit.low, -INFINITY);
    // A bare number is an exact count for characters, but for a measured figure it is refused, as
    // the case width = 40 shows.
    EXPECT_EQ(name.requirements[3].limit.low, 10);
    EXPECT_EQ(name.requirements[3].limit.high, 10);

    const RuleElement& number = rule.elements[2];
    EXPECT_EQ(number.place, PlaceKind::Line);
    EXPECT_EQ(number.line, 2u);
    EXPECT_EQ(number.script, Script::Latin);
    EXPECT_TRUE(number.innerCharacters);
    EXPECT_TRUE(number.optional);
    EXPECT_EQ(number.face, "Arial");
    // Index 1 is length, after top; the limit keeps its text as the rule wrote it.
    EXPECT_EQ(number.requirements[1].limit.text, "≤ 26.5");

    const AnalysisHints hints = rule.hints();
    EXPECT_EQ(hints.upperArc, Script::Chinese);
    EXPECT_EQ(hints.line(0), Script::Chinese);
    EXPECT_EQ(hints.line(1), Script::Latin);
}

TEST(Rule, MistakesNameTheirLine) {
    struct Case {
        const char* text;
        // Counted from 1; 0 is for mistakes of the whole text, such as a missing rule name.
        std::size_t line;
        const char* says;
    };
    // A missing place is reported at its section's header, a repeated section at the second
    // header, so the second [a] gives 5.
    const Case cases[] = {
        {"title = x\n[outline]\nwidth = 1 ± 1\n", 0, "no rule name"},
        {"rule = r\n", 0, "no [section]"},
        {"rule = r\nrule = s\n", 2, "rule comes twice"},
        {"rule = r\ncolour = red\n", 2, "\"colour\" is none of rule, title, source"},
        {"rule = r\n[outline\n", 2, "is no section"},
        {"rule = r\n[outline]\nwidth 40\n", 3, "is no \"key = value\""},
        {"rule = r\n[outline]\nwidth =\n", 3, "has no key or no value"},
        {"rule = r\n[outline]\nwidth = 40\n", 3, "width: \"40\" is no limit"},
        {"rule = r\n[outline]\nwidth = 40 ± \n", 3, "is no limit"},
        {"rule = r\n[outline]\nwidth = 40 ± -1\n", 3, "is no limit"},
        {"rule = r\n[outline]\nwidth = 41 .. 40\n", 3, "is no limit"},
        {"rule = r\n[outline]\nwidth = 40 ± 1 inches\n", 3, "is no limit"},
        {"rule = r\n[outline]\nwidth = 40 ± 1\nwidth = 40 ± 1\n", 4, "width comes twice"},
        {"rule = r\n[outline]\nshape = square\n", 3, "neither round nor oval"},
        {"rule = r\n[outline]\narc = 200 .. 260\n", 3, "\"arc\" is not a figure of the outline"},
        {"rule = r\n[name]\nheight = 4 ± 1\n", 2, "[name]: no place"},
        {"rule = r\n[name]\nplace = middle\nheight = 4 ± 1\n", 3, "is none of outline"},
        {"rule = r\n[name]\nplace = line 0\nheight = 4 ± 1\n", 3, "is no line"},
        {"rule = r\n[name]\nplace = line 1.5\nheight = 4 ± 1\n", 3, "is no line"},
        {"rule = r\n[name]\nplace = line 1\narc = 200 .. 260\n", 4, "is not a figure of a line of text"},
        {"rule = r\n[name]\nplace = upper arc\ntop = 4 ± 1\n", 4, "is not a figure of an arc of text"},
        {"rule = r\n[name]\nplace = line 1\ncharacters = many\n", 4, "is no count of characters"},
        {"rule = r\n[name]\nplace = line 1\nscript = greek\nheight = 1 ± 1\n", 4, "neither chinese nor latin"},
        {"rule = r\n[name]\nplace = line 1\noptional = maybe\nheight = 1 ± 1\n", 4, "neither yes nor no"},
        {"rule = r\n[name]\nplace = line 1\nmeasure = some\nheight = 1 ± 1\n", 4, "neither all nor inner"},
        {"rule = r\n[a]\nplace = line 1\nheight = 1 ± 1\n[a]\nplace = line 2\nheight = 1 ± 1\n", 5, "[a] comes twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseRule(c.text);
            // Reached only when parseRule accepts the text, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const RuleError& error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace kelvarion::conformance
