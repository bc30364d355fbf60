// A seal's findings held against a rule: one line per figure the rule sets,
// with what the rule asks, what the image shows and the verdict.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conformance/rule.h"
#include "conformance/seal_findings.h"

namespace kelvarion::conformance {

enum class Verdict {
    Pass,     // within the rule's limits
    Fail,     // outside them
    Missing,  // the rule asks for something the image does not show: a failure
    Absent,   // an optional element the seal does not have
    Note,     // not a figure: what the report could not or did not check (a face)
};

struct Finding {
    std::string element;   // the rule's name for it, "tax number"
    std::string quantity;  // "character height"
    std::string clause;
    std::string required;  // as the rule writes it, "3.7 ± 0.1"
    std::optional<double> measured;
    std::string unit;      // "mm", "°" or ""
    Verdict verdict = Verdict::Pass;
    std::string note;      // what a Missing, Absent or Note finding says
};

struct Report {
    std::string rule;
    std::string title;
    std::string source;
    std::vector<Finding> findings;

    // True when no finding is a Fail or a Missing one.
    bool passed() const;
};

// The face a text of the checked seal was drawn with, when it is known (the
// seal was drawn from a description here, not read from an image).
struct DrawnFace {
    std::string requested;  // the description's face name
    std::string family;     // the installed family it was drawn with
    bool substituted = false;  // no face of the requested name is installed
    // The requested name is another name of the rule's face: both are drawn
    // with the same installed face, which stands in for neither (SimSun for
    // 宋体, or a FangSong font file added for 仿宋 asked for by its own name).
    bool sameAsRule = false;
};
using FaceLookup = std::function<std::optional<DrawnFace>(const RuleElement&)>;

// Holds the findings against every requirement of the rule. With `faces`,
// each text the rule names a face for gets a line saying which face drew it
// (a Note when the requested face is not installed, a Fail when the
// description asks for another face than the rule's, by a name that is
// not the rule's face's); without, one note
// says that faces are not measured from an image.
Report checkFindings(const Rule& rule, const SealFindings& findings, const FaceLookup& faces = {});

}  // namespace kelvarion::conformance
