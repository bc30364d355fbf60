/*
 * Turns a rule file's text into a Rule and holds the table that names each quantity. Parsing goes
 * in two steps: parseRule splits the text into sections and collects a section's keys, then
 * buildElement gives them meaning when the section ends, since what a key such as "height" means
 * depends on the place. The small take... helpers share one string_view, each cutting what it
 * recognised off the front, so parseLimit can check at the end that nothing is left over. The
 * first mistake met ends the parse with a RuleError; no partly read rule is returned.
 */
#include "conformance/rule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kelvarion::conformance {

namespace {

// The open end of a one-sided limit. Limit::holds needs no special case for it, as every finite
// value compares within it.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One row ties a quantity to its key in a rule file, its label in a report and its unit. The key
// alone need not be unique; key and place together must be.
struct QuantityName {
    Quantity quantity;
    const char* key;
    const char* label;
    const char* unit;
};

// "width" and "height" each stand here twice, for the outline and for a text's characters.
// placeTakes tells the rows apart, so a new quantity needs a row here and a case there before a
// rule file can use it.
constexpr QuantityName kQuantities[] = {
    {Quantity::Width, "width", "width", "mm"},
    {Quantity::Height, "height", "height", "mm"},
    {Quantity::Border, "border", "border width", "mm"},
    {Quantity::InnerBorder, "inner-border", "inner border width", "mm"},
    {Quantity::InnerGap, "inner-gap", "gap to the inner border", "mm"},
    {Quantity::EmblemSize, "size", "size", "mm"},
    {Quantity::CharacterHeight, "height", "character height", "mm"},
    {Quantity::CharacterWidth, "width", "character width", "mm"},
    {Quantity::Characters, "characters", "characters", ""},
    {Quantity::Length, "length", "length", "mm"},
    {Quantity::ArcSpan, "arc", "arc", "°"},
    {Quantity::Gap, "gap", "gap to the border", "mm"},
    {Quantity::Top, "top", "top below the centre", "mm"},
};

const QuantityName& nameOf(Quantity quantity) {
    for (const QuantityName& name : kQuantities) {
        if (name.quantity == quantity) return name;
    }
    // Keeps the returned reference valid for a quantity without a row, which would then go by the
    // name of the first one, the width.
    return kQuantities[0];
}

std::string_view trimmed(std::string_view text) {
    // '\r' counts as space so that files with Windows line ends read the same. '\n' need not, as
    // parseRule has already cut the text at it.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A number at the front of `text`, taken off it.
bool takeNumber(std::string_view& text, double& value) {
    text = trimmed(text);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars skips no leading space, hence the trim before it, and always reads '.' as the
    // decimal point whatever the locale. It takes a minus sign but no plus.
    const auto [next, error] = std::from_chars(begin, end, value);
    // from_chars also reads "inf" and "nan", which would make a limit that holds everything or
    // nothing.
    if (error != std::errc() || !std::isfinite(value)) return false;
    text.remove_prefix(static_cast<std::size_t>(next - begin));
    return true;
}

// The unit after a number, if any: the quantity's own, or none.
bool takeUnit(std::string_view& text, const char* unit) {
    text = trimmed(text);
    const std::string_view own(unit);
    if (!own.empty() && text.starts_with(own)) {
        text.remove_prefix(own.size());
        return true;
    }
    // "deg" is the plain ASCII way to write the degree sign, taken just for quantities measured in
    // degrees.
    if (own == "°" && text.starts_with("deg")) {
        text.remove_prefix(3);
        return true;
    }
    // A unit is optional, so finding none is no failure. A wrong one stays in the text: in "<= 5
    // cm" the "cm" is left over, and parseLimit's check for an empty rest refuses it.
    return true;
}

// Matches a bare prefix, with no look at what follows it. The text is trimmed even when the word
// is not there, which does no harm to the next attempt.
bool takeWord(std::string_view& text, std::string_view word) {
    text = trimmed(text);
    if (!text.starts_with(word)) return false;
    text.remove_prefix(word.size());
    return true;
}

// Tries the four forms in turn and returns nullopt for anything else, so that the caller can throw
// with the line number. "3.7 ± 0.1" gives a = 3.7 and b = 0.1, so 3.6 to 3.8; "<= 5" gives minus
// infinity to 5. The text is kept as written, for the report.
std::optional<Limit> parseLimit(std::string_view value, const char* unit) {
    Limit limit;
    limit.text = std::string(value);
    std::string_view rest = value;
    double a = 0, b = 0;
    if (takeWord(rest, "<=") || takeWord(rest, "≤")) {
        if (!takeNumber(rest, b) || !takeUnit(rest, unit) || !trimmed(rest).empty()) return std::nullopt;
        limit.low = -kInfinity;
        limit.high = b;
        return limit;
    }
    if (takeWord(rest, ">=") || takeWord(rest, "≥")) {
        if (!takeNumber(rest, a) || !takeUnit(rest, unit) || !trimmed(rest).empty()) return std::nullopt;
        limit.low = a;
        limit.high = kInfinity;
        return limit;
    }
    if (!takeNumber(rest, a)) return std::nullopt;
    // The unit may follow the first number as well, as in "40 mm ± 0.2 mm".
    takeUnit(rest, unit);
    if (takeWord(rest, "±") || takeWord(rest, "+/-") || takeWord(rest, "+-")) {
        // A negative tolerance would put low above high, a limit no value could meet.
        if (!takeNumber(rest, b) || b < 0 || !takeUnit(rest, unit) || !trimmed(rest).empty()) return std::nullopt;
        limit.low = a - b;
        limit.high = a + b;
        return limit;
    }
    if (takeWord(rest, "..")) {
        if (!takeNumber(rest, b) || b < a || !takeUnit(rest, unit) || !trimmed(rest).empty()) return std::nullopt;
        limit.low = a;
        limit.high = b;
        return limit;
    }
    // A number alone ends here: a measured size needs a tolerance. buildElement relies on this to
    // read a bare count of characters itself.
    return std::nullopt;
}

// Decides which figures a place can have, and with it what a shared key means. No place may accept
// two quantities with the same key, or quantityFor would always return the one earlier in the
// table.
bool placeTakes(PlaceKind place, Quantity quantity) {
    switch (place) {
        case PlaceKind::Outline:
            return quantity == Quantity::Width || quantity == Quantity::Height || quantity == Quantity::Border ||
                   quantity == Quantity::InnerBorder || quantity == Quantity::InnerGap;
        case PlaceKind::Emblem: return quantity == Quantity::EmblemSize;
        case PlaceKind::UpperArc:
        case PlaceKind::LowerArc:
            return quantity == Quantity::CharacterHeight || quantity == Quantity::CharacterWidth ||
                   quantity == Quantity::Characters || quantity == Quantity::ArcSpan || quantity == Quantity::Gap;
        case PlaceKind::Line:
            return quantity == Quantity::CharacterHeight || quantity == Quantity::CharacterWidth ||
                   quantity == Quantity::Characters || quantity == Quantity::Length || quantity == Quantity::Top;
    }
    return false;
}

// The quantity a key names at a place ("height" is the outline's height,
// a text's character height).
std::optional<Quantity> quantityFor(PlaceKind place, std::string_view key) {
    for (const QuantityName& name : kQuantities) {
        // For "height" at a line of text, the outline's row matches the key but is refused by
        // placeTakes, and the search goes on to the character height.
        if (key == name.key && placeTakes(place, name.quantity)) return name.quantity;
    }
    return std::nullopt;
}

std::optional<bool> parseYesNo(std::string_view value) {
    if (value == "yes" || value == "true") return true;
    if (value == "no" || value == "false") return false;
    return std::nullopt;
}

// A key kept until its section ends, because `place` may come after figures that depend on it. The
// line is kept too, so a mistake found late is still reported where it stands.
struct PendingKey {
    std::string key;
    std::string value;
    std::size_t line;
};

// Settles the place first, then reads the other keys in file order. Throws RuleError at the key's
// own line, or at the section's header when the place is missing.
RuleElement buildElement(const std::string& name, std::size_t headerLine, const std::vector<PendingKey>& keys) {
    RuleElement element;
    element.name = name;
    // Where it is: `place`, or the section's own name for the outline and
    // the emblem.
    const auto placeKey = std::find_if(keys.begin(), keys.end(), [](const PendingKey& k) { return k.key == "place"; });
    std::string_view place = placeKey != keys.end() ? std::string_view(placeKey->value) : std::string_view(name);
    const std::size_t placeLine = placeKey != keys.end() ? placeKey->line : headerLine;
    if (place == "outline") {
        element.place = PlaceKind::Outline;
    } else if (place == "emblem") {
        element.place = PlaceKind::Emblem;
    } else if (place == "upper arc") {
        element.place = PlaceKind::UpperArc;
    } else if (place == "lower arc") {
        element.place = PlaceKind::LowerArc;
    } else if (place.starts_with("line")) {
        std::string_view number = place.substr(4);
        double n = 0;
        if (!takeNumber(number, n) || !trimmed(number).empty() || n < 1 || n > 20 || n != std::floor(n)) {
            throw RuleError(placeLine, "place: " + quoted(place) + " is no line (line 1 is the first from the top)");
        }
        element.place = PlaceKind::Line;
        element.line = static_cast<std::size_t>(n);
    } else if (placeKey == keys.end()) {
        throw RuleError(headerLine, "[" + name + "]: no place (outline, emblem, upper arc, lower arc or line N)");
    } else {
        throw RuleError(placeLine, "place: " + quoted(place) +
                                       " is none of outline, emblem, upper arc, lower arc, line N");
    }

    const bool isText = element.place == PlaceKind::UpperArc || element.place == PlaceKind::LowerArc ||
                        element.place == PlaceKind::Line;
    // A key that does not fit the place, such as "face" in an outline, fails its own branch, falls
    // through to quantityFor, finds nothing there and ends in the last error.
    for (const PendingKey& k : keys) {
        const std::string label = k.key + ": ";
        if (k.key == "place") continue;
        if (k.key == "clause") {
            element.clause = k.value;
        } else if (k.key == "optional") {
            const std::optional<bool> yes = parseYesNo(k.value);
            if (!yes) throw RuleError(k.line, label + quoted(k.value) + " is neither yes nor no");
            element.optional = *yes;
        } else if (k.key == "shape" && element.place == PlaceKind::Outline) {
            if (k.value != "round" && k.value != "oval") {
                throw RuleError(k.line, label + quoted(k.value) + " is neither round nor oval");
            }
            element.round = k.value == "round";
        } else if (k.key == "diameter" && element.place == PlaceKind::Outline) {
            const std::optional<Limit> limit = parseLimit(k.value, "mm");
            if (!limit) throw RuleError(k.line, label + quoted(k.value) + " is no limit (X ± T, A .. B, <= B or >= A)");
            // A diameter is checked as two figures, so a seal that is right across but not from
            // top to bottom still fails. It leaves `round` unset; that takes a `shape` key.
            element.requirements.push_back({Quantity::Width, *limit});
            element.requirements.push_back({Quantity::Height, *limit});
        } else if (k.key == "face" && isText) {
            element.face = k.value;
        } else if (k.key == "script" && isText) {
            if (k.value != "chinese" && k.value != "latin") {
                throw RuleError(k.line, label + quoted(k.value) + " is neither chinese nor latin");
            }
            element.script = k.value == "latin" ? Script::Latin : Script::Chinese;
        } else if (k.key == "measure" && isText) {
            if (k.value != "all" && k.value != "inner") {
                throw RuleError(k.line, label + quoted(k.value) + " is neither all nor inner");
            }
            element.innerCharacters = k.value == "inner";
        } else if (const std::optional<Quantity> quantity = quantityFor(element.place, k.key)) {
            Requirement requirement{*quantity, {}};
            // "none" must be caught before parseLimit, which knows only numbers. It makes sense
            // for the inner border alone, so anywhere else it is refused as no limit.
            if (*quantity == Quantity::InnerBorder && k.value == "none") {
                requirement.absent = true;
                requirement.limit.text = "none";
            } else if (const std::optional<Limit> limit = parseLimit(k.value, quantityUnit(*quantity))) {
                requirement.limit = *limit;
            } else if (*quantity == Quantity::Characters) {
                std::string_view rest = k.value;
                double n = 0;
                if (!takeNumber(rest, n) || !trimmed(rest).empty() || n < 1 || n != std::floor(n)) {
                    throw RuleError(k.line, label + quoted(k.value) + " is no count of characters");
                }
                // An exact count becomes a limit with equal ends: "characters = 13" gives 13 to
                // 13. A range such as "12 .. 14" was already taken by parseLimit above.
                requirement.limit = {n, n, k.value};
            } else {
                throw RuleError(k.line, label + quoted(k.value) + " is no limit (X ± T, A .. B, <= B or >= A)");
            }
            element.requirements.push_back(std::move(requirement));
        } else {
            throw RuleError(k.line, "[" + name + "]: " + quoted(k.key) + " is not a figure of " +
                                        (element.place == PlaceKind::Outline  ? "the outline"
                                         : element.place == PlaceKind::Emblem ? "an emblem"
                                         : element.place == PlaceKind::Line   ? "a line of text"
                                                                              : "an arc of text"));
        }
    }
    // A section without figures asks only that the element be there.
    return element;
}

}  // namespace

// These three return pointers into the constant table, valid for the whole run and not to be
// freed.
const char* quantityKey(Quantity quantity) { return nameOf(quantity).key; }
const char* quantityLabel(Quantity quantity) { return nameOf(quantity).label; }
const char* quantityUnit(Quantity quantity) { return nameOf(quantity).unit; }

// Collects the script of each text, which decides how the analysis splits it: Latin by separate
// pieces, Chinese by equal steps. If two elements share a place, the later one in the file wins.
AnalysisHints Rule::hints() const {
    AnalysisHints hints;
    for (const RuleElement& element : elements) {
        switch (element.place) {
            case PlaceKind::UpperArc: hints.upperArc = element.script; break;
            case PlaceKind::LowerArc: hints.lowerArc = element.script; break;
            case PlaceKind::Line:
                if (hints.lines.size() < element.line) hints.lines.resize(element.line, Script::Chinese);
                hints.lines[element.line - 1] = element.script;
                break;
            default: break;
        }
    }
    return hints;
}

// Reads line by line, keeping the keys of the open section in `keys`. Since those are checked when
// the section ends, a malformed line further down the same section is reported before a bad value
// above it.
Rule parseRule(std::string_view text) {
    Rule rule;
    std::string section;
    std::size_t sectionLine = 0;
    bool inSection = false;
    std::vector<PendingKey> keys;
    const auto finishSection = [&] {
        // Nothing is open yet at the first header, nor at the end of a file without sections.
        if (!inSection) return;
        for (const RuleElement& element : rule.elements) {
            if (element.name == section) throw RuleError(sectionLine, "[" + section + "] comes twice");
        }
        rule.elements.push_back(buildElement(section, sectionLine, keys));
        keys.clear();
    };
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line may lack a newline; then the whole rest is taken and the loop ends.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // A '#' starts a comment anywhere in a line, so no name or value can contain one.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trimmed(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // The test for ']' comes first because a lone "[" is one character long, and size() -
            // 2 would wrap round.
            if (line.back() != ']' || trimmed(line.substr(1, line.size() - 2)).empty()) {
                throw RuleError(lineNumber, quoted(line) + " is no section ([name])");
            }
            // Must run before `section` and `sectionLine` change, as it builds the previous
            // element from them.
            finishSection();
            section = std::string(trimmed(line.substr(1, line.size() - 2)));
            sectionLine = lineNumber;
            inSection = true;
            continue;
        }
        // Splits at the first '=', so "width = <= 40" gives the key "width" and the value "<= 40".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) throw RuleError(lineNumber, quoted(line) + " is no \"key = value\"");
        const std::string key(trimmed(line.substr(0, equals)));
        const std::string value(trimmed(line.substr(equals + 1)));
        if (key.empty() || value.empty()) throw RuleError(lineNumber, quoted(line) + " has no key or no value");
        if (!inSection) {
            std::string* field = key == "rule" ? &rule.name : key == "title" ? &rule.title
                                 : key == "source"                        ? &rule.source
                                                                          : nullptr;
            if (field == nullptr) {
                throw RuleError(lineNumber, quoted(key) + " is none of rule, title, source (figures go in a [section])");
            }
            // A field that is not empty has been set before; this works because empty values were
            // refused above.
            if (!field->empty()) throw RuleError(lineNumber, key + " comes twice");
            *field = value;
            continue;
        }
        // Keeps keys unique within a section, so buildElement can take the first `place` it finds
        // as the only one.
        for (const PendingKey& k : keys) {
            if (k.key == key) throw RuleError(lineNumber, "[" + section + "]: " + key + " comes twice");
        }
        keys.push_back({key, value, lineNumber});
    }
    // No header follows the last section to close it.
    finishSection();
    if (rule.name.empty()) throw RuleError(0, "no rule name (rule = NAME)");
    if (rule.elements.empty()) throw RuleError(0, "no [section] with figures to check");
    return rule;
}

}  // namespace kelvarion::conformance
