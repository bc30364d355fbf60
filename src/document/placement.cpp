/*
 * Works out where a mark's centre lies on a page, which pages a list names, and how large a turned
 * box is. checkPageList and pageList both go through parseParts, which reads the text into pairs
 * of bounds, each counted from the front or from the end. checkPageList judges the form without
 * knowing the document's length; pageList parses again and resolves the bounds against the page
 * count. Both return their problem as a value, and an empty optional means success.
 */
#include "document/placement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvarion::document {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool parsePage(const std::string& text, int32_t& page) {
    // At most nine digits, so that the largest, 999999999, fits int32_t and atoi cannot overflow.
    // Zero gets through here; parseBound refuses it.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    page = std::atoi(text.c_str());
    return true;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A page of a list: a number from the front, or (last, -K) from the end.
struct Bound {
    int32_t value = 0;
    bool fromEnd = false;
};

// "last" is stored as {1, true}, the same bound as "-1". A leading dash is accepted only with
// `negative` set, which parseParts does for a part that stands alone; within a range the dash is
// the separator.
bool parseBound(const std::string& text, Bound& bound, bool negative) {
    if (text == "last") {
        bound = {1, true};
        return true;
    }
    if (negative && text.size() > 1 && text[0] == '-') {
        bound.fromEnd = true;
        return parsePage(text.substr(1), bound.value) && bound.value >= 1;
    }
    bound.fromEnd = false;
    return parsePage(text, bound.value) && bound.value >= 1;
}

// The parts of a list ("1,3-5,last,-2,2-last"), or false with `bad` set
// to the first that is no page or range.
bool parseParts(const std::string& text, std::vector<std::pair<Bound, Bound>>& parts, std::string& bad) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // An empty part, as in "1,,3" or after a trailing comma, fails in parseBound, so the list
        // is refused rather than the gap skipped.
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Bound first, last;
        // (A leading dash counts from the end: -2 is the page before the last.)
        const std::size_t dash = part.find('-', 1);
        // A page alone becomes a range of one by copying `first` into `last`, so that pageList
        // handles a single kind of part.
        const bool ok = dash == std::string::npos
                            ? parseBound(part, first, true) && (last = first, true)
                            : parseBound(part.substr(0, dash), first, false) && parseBound(part.substr(dash + 1), last, false);
        // "5-3" is refused here. When either end counts from the end, the order depends on the
        // page count, so pageList checks it.
        if (!ok || (!first.fromEnd && !last.fromEnd && last.value < first.value)) {
            bad = part;
            return false;
        }
        parts.emplace_back(first, last);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool keyword(const std::string& text) { return text == "all" || text == "odd" || text == "even"; }

}  // namespace

SeenPoint markCentre(const Placement& p, double width, double height, double unitsPerMm, double markSeenWidth,
                     std::optional<double> markSeenLeft) {
    const bool left = p.corner == Corner::TopLeft || p.corner == Corner::BottomLeft;
    const bool top = p.corner == Corner::TopLeft || p.corner == Corner::TopRight;
    SeenPoint centre{};
    if (p.slices > 0) {
        // Slice k of n lies at the right edge: the whole mark starts
        // (k + 1) slices left of it.
        const double slice = markSeenWidth / p.slices;
        // A mark 40 wide in 4 slices has slices of 10. For slice 1 its left end lies at width -
        // 20, and with the default left end of -20 its centre falls at width.
        centre.x = width - (p.slice + 1) * slice - markSeenLeft.value_or(-markSeenWidth / 2);
    } else {
        centre.x = left ? p.x * unitsPerMm : width - p.x * unitsPerMm;
    }
    centre.y = top ? p.y * unitsPerMm : height - p.y * unitsPerMm;
    return centre;
}

std::optional<PageListProblem> checkPageList(const std::string& text, bool across) {
    if (keyword(text)) return std::nullopt;
    std::vector<std::pair<Bound, Bound>> parts;
    std::string bad;
    const bool ok = parseParts(text, parts, bad);
    // "3", "3-3" and "last" each name one page. "2-last" does not count as one, since its length
    // is unknown here.
    const bool onePage = ok && parts.size() == 1 && parts[0].first.fromEnd == parts[0].second.fromEnd &&
                         parts[0].first.value == parts[0].second.value;
    if (across && (!ok || onePage)) {
        return PageListProblem{quoted(text) + " is not a list of at least two pages (N-M, 2-last, all, odd or even)"};
    }
    if (!ok) {
        return PageListProblem{quoted(bad) + " is not a page or a range of pages (e.g. 1,3-5, last, -2, 2-last, all, "
                                             "odd or even)"};
    }
    return std::nullopt;
}

std::optional<PageListProblem> pageList(const std::string& text, int32_t count, std::vector<int32_t>& pages) {
    pages.clear();
    if (keyword(text)) {
        for (int32_t i = 1; i <= count; ++i) {
            // For "even" the right side is false, so only pages with i % 2 == 0 match: a count of
            // 5 gives 2 and 4.
            if (text == "all" || (i % 2 == 1) == (text == "odd")) pages.push_back(i);
        }
        return std::nullopt;
    }
    std::vector<std::pair<Bound, Bound>> parts;
    std::string bad;
    if (!parseParts(text, parts, bad)) {
        return PageListProblem{quoted(bad) + " is not a page or a range of pages (e.g. 1,3-5, last, -2, 2-last, all, "
                                             "odd or even)"};
    }
    const std::string has = " (the document has " + std::to_string(count) + (count == 1 ? " page)" : " pages)");
    // One flag a page, slot 0 unused. Marking flags first gives order and removes repeats: "3,1-3"
    // yields 1, 2, 3.
    std::vector<bool> chosen(static_cast<std::size_t>(count) + 1, false);
    for (const auto& [from, to] : parts) {
        for (const Bound& bound : {from, to}) {
            // Holds for both directions of counting, and keeps the indices into `chosen` within 1
            // to count.
            if (bound.value > count) {
                return PageListProblem{"page " + (bound.fromEnd ? "-" + std::to_string(bound.value)
                                                                : std::to_string(bound.value)) +
                                       " is out of range" + has};
            }
        }
        // In a document of 10 pages, -2 becomes 10 - 2 + 1 = 9 and "last" becomes 10.
        const int32_t first = from.fromEnd ? count - from.value + 1 : from.value;
        const int32_t last = to.fromEnd ? count - to.value + 1 : to.value;
        if (last < first) return PageListProblem{"\"" + text + "\" runs backwards" + has};
        for (int32_t i = first; i <= last; ++i) chosen[static_cast<std::size_t>(i)] = true;
    }
    for (int32_t i = 1; i <= count; ++i) {
        if (chosen[static_cast<std::size_t>(i)]) pages.push_back(i);
    }
    return std::nullopt;
}

// The sides' projections are added as absolute values, so the angle may have any sign or size. A
// 40 x 20 box turned by 90 degrees is 20 wide and 40 high.
double turnedWidth(double w, double h, double degrees) {
    const double a = degrees * kPi / 180;
    return std::fabs(w * std::cos(a)) + std::fabs(h * std::sin(a));
}

double turnedHeight(double w, double h, double degrees) {
    const double a = degrees * kPi / 180;
    return std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a));
}

std::string messageNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace kelvarion::document
