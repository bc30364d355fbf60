// A rule a seal must follow, read from a rule file: the figures of the
// outline, the emblem and each text, each with the limits it must lie
// within and the clause of the regulation that sets it.
//
//     # 发票专用章 (国家税务总局公告2011年第7号)
//     rule = invoice-2011-7
//     title = 发票专用章
//     source = 国家税务总局公告2011年第7号
//
//     [outline]
//     clause = 一、二
//     shape = oval
//     width = 40 ± 0.2
//     border = 1 ± 0.1
//
//     [tax number]
//     place = line 1          # the first line across the middle, from the top
//     script = latin          # one piece per character
//     face = Arial
//     height = 3.7 ± 0.1
//     length = 26 ± 0.3
//
// A limit is "X ± T" (or "X +- T"), "A .. B", "<= B" or ">= A", in
// millimetres (an arc in degrees), a unit after the numbers optional.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "conformance/seal_findings.h"

namespace kelvarion::conformance {

// A mistake in a rule file, with the line it is on (0: the file as a whole).
class RuleError : public std::runtime_error {
public:
    RuleError(std::size_t line, const std::string& message)
        : std::runtime_error(message), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

enum class Quantity {
    Width,             // of the outline, mm
    Height,
    Border,            // width of the outer border
    InnerBorder,       // width of the inner border; "none": there is none
    InnerGap,          // between the border and the inner border
    EmblemSize,        // the diameter of the circle that holds the emblem
    CharacterHeight,   // the middle of a text's character heights
    CharacterWidth,
    Characters,        // how many
    Length,            // of a line, from the first character's edge to the last's
    ArcSpan,           // degrees an arc text spans, seen from the centre
    Gap,               // from the innermost border to an arc text's nearest character
    Top,               // of a line, below the centre
};

// The name of a quantity as a rule file writes it ("height").
const char* quantityKey(Quantity quantity);
// What it is, for a report ("character height").
const char* quantityLabel(Quantity quantity);
// "mm", "°" or "".
const char* quantityUnit(Quantity quantity);

struct Limit {
    double low = 0;   // -inf: no lower limit
    double high = 0;  // +inf: no upper limit
    std::string text;  // as written in the rule, "4.2 ± 0.2"

    bool holds(double value) const { return value >= low - 1e-9 && value <= high + 1e-9; }
};

struct Requirement {
    Quantity quantity;
    Limit limit;
    bool absent = false;  // "none": the thing must not be there (an inner border)
};

enum class PlaceKind { Outline, Emblem, UpperArc, LowerArc, Line };

struct RuleElement {
    std::string name;    // the section's name, "tax number"
    PlaceKind place = PlaceKind::Outline;
    std::size_t line = 0;  // for PlaceKind::Line, from 1 at the top
    std::string clause;  // of the regulation
    std::string face;    // the face the rule names, or ""
    Script script = Script::Chinese;
    bool optional = false;      // a seal without it still follows the rule
    bool innerCharacters = false;  // measure the characters between the first and the last ("(1)")
    std::optional<bool> round;  // outline: round (true) or oval (false)
    std::vector<Requirement> requirements;  // none: it need only be there
};

struct Rule {
    std::string name;    // "invoice-2011-7"
    std::string title;   // one line: what seal it is
    std::string source;  // the regulation
    std::vector<RuleElement> elements;

    // How to split each text of a seal checked against this rule.
    AnalysisHints hints() const;
};

// Reads a rule file's text; RuleError for a mistake, naming its line.
Rule parseRule(std::string_view text);

// The rules built into the library (the same files as installed), by name.
struct BuiltinRule {
    const char* name;
    const char* text;
};
std::span<const BuiltinRule> builtinRules();
const BuiltinRule* findBuiltinRule(std::string_view name);

}  // namespace kelvarion::conformance
