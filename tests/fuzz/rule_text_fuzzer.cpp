// Rule files as a user writes them, read by the conformance check: any
// bytes as a rule file's text.
//
// Checked beyond "no crash": a text is either a rule (with a name and at
// least one part, every limit's low end at most its high end, every line
// place from 1) or a RuleError whose line lies within the text; a rule
// read is held against an empty seal's findings without a crash, and each
// of its parts gets at least one line of the report.
//
// The input: the rule file's bytes.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "conformance/report.h"
#include "fuzz_support.h"

using namespace kelvarion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    conformance::Rule rule;
    try {
        rule = conformance::parseRule(text);
    } catch (const conformance::RuleError& error) {
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (error.line() > lines) fuzz::fail("a mistake on a line past the end of the text");
        if (error.what()[0] == '\0') fuzz::fail("a mistake without a message");
        return 0;
    }
    if (rule.name.empty() || rule.elements.empty()) fuzz::fail("a rule without a name or parts");
    for (const conformance::RuleElement& element : rule.elements) {
        if (element.place == conformance::PlaceKind::Line && element.line == 0) fuzz::fail("line 0");
        for (const conformance::Requirement& requirement : element.requirements) {
            if (!requirement.absent && !(requirement.limit.low <= requirement.limit.high)) {
                fuzz::fail("a limit whose low end is above its high end");
            }
        }
    }
    const conformance::Report report = conformance::checkFindings(rule, conformance::SealFindings{});
    if (report.findings.size() < rule.elements.size()) fuzz::fail("a part of the rule without a line");
    return 0;
}
