/*
 * Turns the user's placement and page options into numbers: where the seal's centre falls on a
 * page as seen, which pages are stamped, and how large a turned seal's box is. Page text goes
 * through one parser, pageRanges, which needs no document; pageList then checks it against the
 * page count. Bad text or a page out of range ends in UsageError. The functions share no state.
 */
#include "placement.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "cli_error.h"

namespace kelvarion::cli {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Nine digits at most keep the value within int32_t, so atoi cannot overflow. Zero passes here and
// is refused by pageRanges.
bool parsePage(const std::string& text, int32_t& page) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    page = std::atoi(text.c_str());
    return true;
}

}  // namespace

// The result is measured from the top left corner, y growing downwards, in the units of width and
// height.
SeenPoint sealCentre(const Placement& p, double width, double height, double unitsPerMm, double sealSeenWidth) {
    const bool left = p.corner == Corner::TopLeft || p.corner == Corner::BottomLeft;
    const bool top = p.corner == Corner::TopLeft || p.corner == Corner::TopRight;
    SeenPoint centre{};
    if (p.slices > 0) {
        // Slice k of n lies at the right edge: the whole seal's box starts
        // (k + 1) slices left of it.
        const double slice = sealSeenWidth / p.slices;
        // With 4 slices of a seal 80 wide, slice 0 centres at width + 20, so only its leftmost 20
        // show; slice 3 centres at width - 40 and its box ends at the edge.
        centre.x = width - (p.slice + 1) * slice + sealSeenWidth / 2;
    } else {
        centre.x = left ? p.x * unitsPerMm : width - p.x * unitsPerMm;
    }
    centre.y = top ? p.y * unitsPerMm : height - p.y * unitsPerMm;
    return centre;
}

// Ranges keep the order given and may overlap. An empty part, as in "1,,3" or "1,", is an error.
std::vector<std::pair<int32_t, int32_t>> pageRanges(const std::string& text, const std::string& option) {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = part.find('-');
        int32_t first = 0, last = 0;
        // A lone page is parsed into both ends, giving a range of one.
        const bool ok = dash == std::string::npos ? parsePage(part, first) && parsePage(part, last)
                                                  : parsePage(part.substr(0, dash), first) &&
                                                        parsePage(part.substr(dash + 1), last);
        if (!ok || first < 1 || last < first) {
            throw UsageError(option + ": " + inQuotes(part) + " is not a page or a range of pages (e.g. 1,3-5 or all)");
        }
        ranges.emplace_back(first, last);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ranges;
}

std::vector<int32_t> pageList(const std::string& text, int32_t count, const std::string& option) {
    std::vector<int32_t> pages;
    if (text == "all") {
        for (int32_t i = 1; i <= count; ++i) pages.push_back(i);
        return pages;
    }
    const auto ranges = pageRanges(text, option);
    // Marking pages sorts them and drops duplicates: "3,1-2,2" gives 1, 2, 3. Index 0 stays
    // unused.
    std::vector<bool> chosen(static_cast<std::size_t>(count) + 1, false);
    for (const auto& [first, last] : ranges) {
        // Must come before the marking below, which indexes by page number.
        if (last > count) {
            throw UsageError(option + ": page " + std::to_string(last) + " is out of range (the document has " +
                             std::to_string(count) + (count == 1 ? " page)" : " pages)"));
        }
        for (int32_t i = first; i <= last; ++i) chosen[static_cast<std::size_t>(i)] = true;
    }
    for (int32_t i = 1; i <= count; ++i) {
        if (chosen[static_cast<std::size_t>(i)]) pages.push_back(i);
    }
    return pages;
}

void checkAcross(const std::string& text) {
    const auto ranges = pageRanges(text, "--across");
    if (ranges.size() != 1 || ranges[0].second == ranges[0].first) {
        throw UsageError("--across: " + inQuotes(text) + " is not a range of at least two pages (N-M)");
    }
}

std::vector<int32_t> acrossPages(const std::string& text, int32_t count) {
    // Needed first, since pageList alone would accept "all" or "1,4".
    checkAcross(text);
    return pageList(text, count, "--across");
}

// Width of the upright box around the turned rectangle: 40 by 20 at 30 degrees gives about 34.6 +
// 10 = 44.6.
double turnedWidth(double w, double h, double degrees) {
    const double a = degrees * kPi / 180;
    return std::fabs(w * std::cos(a)) + std::fabs(h * std::sin(a));
}

double turnedHeight(double w, double h, double degrees) {
    const double a = degrees * kPi / 180;
    return std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a));
}

}  // namespace kelvarion::cli
