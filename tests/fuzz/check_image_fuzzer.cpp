// Images given to the conformance check (kelvarion check IMAGE, Python's
// check on a picture): any pixels at any resolution, measured against the
// invoice seal's rule.
//
// Checked beyond "no crash": an image is either no seal (no outline) or
// gives findings whose sizes are finite and not negative, texts whose
// characters are in order along their line, and a report with a line for
// every figure of the rule.
//
// The input: width and height (one uint16 each, at most 512), dpi
// (uint16, from 1), then the ink levels row by row (zero where the input
// ends).
#include <cmath>
#include <cstdint>
#include <vector>

#include "conformance/report.h"
#include "fuzz_support.h"

using namespace kelvarion;

namespace {

const conformance::Rule& invoiceRule() {
    static const conformance::Rule rule = conformance::parseRule(conformance::findBuiltinRule("invoice-2011-7")->text);
    return rule;
}

void checkText(const conformance::FoundText& text) {
    for (const double value : {text.height, text.width, text.length, text.arcSpan}) {
        if (!std::isfinite(value) || value < 0) fuzz::fail("a text's size is not finite or negative");
    }
    for (std::size_t i = 0; i < text.characters.size(); ++i) {
        const conformance::FoundCharacter& c = text.characters[i];
        if (!std::isfinite(c.height) || !std::isfinite(c.width) || c.height < 0 || c.width < 0) {
            fuzz::fail("a character's size is not finite or negative");
        }
        if (text.place == conformance::TextPlace::Line && i > 0 && c.position < text.characters[i - 1].position) {
            fuzz::fail("a line's characters out of order");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    const uint32_t width = input.take<uint16_t>() % 513;
    const uint32_t height = input.take<uint16_t>() % 513;
    const uint32_t dpi = std::max<uint32_t>(1, input.take<uint16_t>());
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height, 0);
    const std::vector<uint8_t> given = input.rest();
    std::copy_n(given.begin(), std::min(given.size(), pixels.size()), pixels.begin());
    const conformance::InkView view{pixels.data(), width, height, width, dpi};
    const conformance::Rule& rule = invoiceRule();
    const std::optional<conformance::SealFindings> found = conformance::analyseSeal(view, rule.hints());
    if (!found) return 0;
    for (const double value : {found->width, found->height, found->borderWidth}) {
        if (!std::isfinite(value) || value <= 0) fuzz::fail("an outline's size is not finite and positive");
    }
    if (found->upperArc) checkText(*found->upperArc);
    if (found->lowerArc) checkText(*found->lowerArc);
    for (const conformance::FoundText& line : found->lines) checkText(line);
    const conformance::Report report = conformance::checkFindings(rule, *found);
    if (report.findings.size() < rule.elements.size()) fuzz::fail("a part of the rule without a line");
    return 0;
}
