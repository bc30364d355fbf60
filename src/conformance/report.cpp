/*
 * Checks what was measured on a seal image against a rule and turns the differences into a list of
 * findings. For each element of the rule, checkFindings first settles whether the image shows it,
 * then adds findings for shape, measured quantities and face, in that order. textAt picks the
 * measured text an element refers to, and textFigure reduces that text's characters to one number
 * that a requirement's limit can judge. Report::passed reads only the verdicts, so whatever must
 * fail a seal has to end as Fail or Missing.
 */
#include "conformance/report.h"

#include <algorithm>
#include <cmath>

namespace kelvarion::conformance {

namespace {

// The text the rule's element is, if the image shows it.
const FoundText* textAt(const RuleElement& element, const SealFindings& findings) {
    // The pointer returned points into `findings` and lasts no longer than it does. Null stands
    // both for a text that was not found and for a place that holds no text, such as the outline.
    switch (element.place) {
        case PlaceKind::UpperArc: return findings.upperArc ? &*findings.upperArc : nullptr;
        case PlaceKind::LowerArc: return findings.lowerArc ? &*findings.lowerArc : nullptr;
        case PlaceKind::Line:
            return element.line <= findings.lines.size() ? &findings.lines[element.line - 1] : nullptr;
        default: return nullptr;
    }
}

// The median, on a sorted copy: 3, 9, 4, 5 gives (4 + 5) / 2 = 4.5. The list must not be empty;
// textFigure tests for that before each call.
double middleOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A text's figure for a quantity. `inner` leaves the first and last
// characters (the brackets of "(1)") out of the character sizes. A Latin
// text's width is that of its wide characters: a 1 or an I beside digits
// and capitals is no character width a rule gives.
std::optional<double> textFigure(const FoundText& text, Quantity quantity, const RuleElement& element) {
    std::vector<double> heights, widths;
    const std::size_t n = text.characters.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Leaving out the ends needs at least three characters, so a text of one or two keeps them
        // all. Only the sizes are affected: for "(1)" the height is that of the 1 alone, while
        // Characters still counts 3.
        if (element.innerCharacters && n > 2 && (i == 0 || i + 1 == n)) continue;
        heights.push_back(text.characters[i].height);
        widths.push_back(text.characters[i].width);
    }
    if (element.script == Script::Latin && !widths.empty()) {
        const double widest = *std::max_element(widths.begin(), widths.end());
        // Widths 10, 9 and 4 set the bar at 6, so the 4 is dropped and the median is 9.5 instead
        // of 9. This runs after the end characters are left out, so a wide bracket cannot raise
        // the bar. Heights are not filtered.
        std::erase_if(widths, [&](double w) { return w < 0.6 * widest; });
    }
    switch (quantity) {
        case Quantity::CharacterHeight: return heights.empty() ? std::nullopt : std::optional(middleOf(heights));
        case Quantity::CharacterWidth: return widths.empty() ? std::nullopt : std::optional(middleOf(widths));
        case Quantity::Characters: return static_cast<double>(n);
        case Quantity::Length: return text.length;
        case Quantity::ArcSpan: return text.arcSpan;
        case Quantity::Gap: return text.gap;
        case Quantity::Top: return text.top;
        default: return std::nullopt;
    }
}

std::string describePlace(const RuleElement& element) {
    switch (element.place) {
        case PlaceKind::Outline: return "the outline";
        case PlaceKind::Emblem: return "emblem";
        case PlaceKind::UpperArc: return "text along the upper arc";
        case PlaceKind::LowerArc: return "text along the lower arc";
        case PlaceKind::Line: return "line " + std::to_string(element.line) + " across the middle";
    }
    return "it";
}

}  // namespace

// Absent and Note do not count against the seal, and a report without findings passes.
bool Report::passed() const {
    return std::none_of(findings.begin(), findings.end(),
                        [](const Finding& f) { return f.verdict == Verdict::Fail || f.verdict == Verdict::Missing; });
}

Report checkFindings(const Rule& rule, const SealFindings& findings, const FaceLookup& faces) {
    Report report{rule.name, rule.title, rule.source, {}};
    bool namesFaces = false;
    for (const RuleElement& element : rule.elements) {
        // Fills in what all findings of this element share. The verdict and the measured value
        // keep Finding's defaults until a branch below sets them.
        const auto base = [&](std::string quantity, std::string required, std::string unit) {
            Finding f;
            f.element = element.name;
            f.quantity = std::move(quantity);
            f.clause = element.clause;
            f.required = std::move(required);
            f.unit = std::move(unit);
            return f;
        };
        const FoundText* text = textAt(element, findings);
        const bool present = element.place == PlaceKind::Outline ||
                             (element.place == PlaceKind::Emblem ? findings.emblem.has_value() : text != nullptr);
        if (!present) {
            Finding f = base("present", "", "");
            // A missing element gets this one finding in place of one per requirement. The
            // `continue` below also keeps a null text or an empty emblem away from the code that
            // dereferences them.
            f.verdict = element.optional ? Verdict::Absent : Verdict::Missing;
            f.note = "no " + describePlace(element) + " found";
            report.findings.push_back(std::move(f));
            continue;
        }
        // Without this, an element that only has to be there could leave no trace in the report
        // when it is found.
        if (element.requirements.empty() && !element.round) {
            Finding f = base("present", "", "");
            f.note = "found";
            report.findings.push_back(std::move(f));
        }
        // An unset `round` asks nothing about the shape, while one set to false demands an oval,
        // so a round seal then fails.
        if (element.round) {
            // Round: as wide as high, to within 2 % or half a millimetre.
            Finding f = base("shape", *element.round ? "round" : "oval", "");
            const double difference = std::abs(findings.width - findings.height);
            // At 40 by 40.7 the tolerance is 0.814 and the seal is round; at 20 by 20.6 the floor
            // of 0.5 applies and it is oval.
            const bool round = difference <= std::max(0.5, 0.02 * std::max(findings.width, findings.height));
            f.measured = findings.width / findings.height;
            f.note = round ? "round" : "oval";
            f.verdict = round == *element.round ? Verdict::Pass : Verdict::Fail;
            report.findings.push_back(std::move(f));
        }
        for (const Requirement& requirement : element.requirements) {
            Finding f = base(quantityLabel(requirement.quantity), requirement.limit.text, quantityUnit(requirement.quantity));
            std::optional<double> value;
            switch (requirement.quantity) {
                case Quantity::Width: value = findings.width; break;
                case Quantity::Height: value = findings.height; break;
                case Quantity::Border: value = findings.borderWidth; break;
                case Quantity::InnerBorder:
                    // Without an inner border the value stays empty, so that a width or gap of 0
                    // is not judged as a measurement.
                    if (findings.innerBorder) value = findings.innerBorderWidth;
                    break;
                case Quantity::InnerGap:
                    if (findings.innerBorder) value = findings.innerBorderGap;
                    break;
                case Quantity::EmblemSize: value = findings.emblem->size; break;
                default: value = textFigure(*text, requirement.quantity, element); break;
            }
            // Here the sense is reversed: finding a value is the failure. This must be tested
            // before the empty value below, which would otherwise report Missing for exactly what
            // the rule wants.
            if (requirement.absent) {
                f.measured = value;
                f.verdict = value ? Verdict::Fail : Verdict::Pass;
                if (!value) f.note = "none";
            } else if (!value) {
                f.verdict = Verdict::Missing;
                f.note = requirement.quantity == Quantity::InnerBorder || requirement.quantity == Quantity::InnerGap
                             ? "no inner border found"
                             : "not found";
            } else {
                f.measured = value;
                f.verdict = requirement.limit.holds(*value) ? Verdict::Pass : Verdict::Fail;
            }
            report.findings.push_back(std::move(f));
        }
        if (!element.face.empty()) {
            namesFaces = true;
            if (faces) {
                Finding f = base("face", element.face, "");
                if (const std::optional<DrawnFace> drawn = faces(element)) {
                    // A description that asks for another face fails even if that face was also
                    // substituted. A substitute for the right face is only noted, since it depends
                    // on the fonts installed.
                    if (drawn->requested != element.face && !drawn->sameAsRule) {
                        f.verdict = Verdict::Fail;
                        f.note = "described as " + drawn->requested;
                    } else if (drawn->substituted) {
                        f.verdict = Verdict::Note;
                        f.note = element.face + " is not installed: drawn with " + drawn->family;
                    } else {
                        f.note = drawn->family;
                    }
                } else {
                    f.verdict = Verdict::Note;
                    f.note = "the face is not known";
                }
                report.findings.push_back(std::move(f));
            }
        }
    }
    // Said once for the whole report, not per element, and only if an element that was found names
    // a face.
    if (namesFaces && !faces) {
        Finding f;
        f.quantity = "faces";
        f.verdict = Verdict::Note;
        f.note = "faces are not measured from an image; check a description to see the faces it is drawn with";
        report.findings.push_back(std::move(f));
    }
    return report;
}

}  // namespace kelvarion::conformance
