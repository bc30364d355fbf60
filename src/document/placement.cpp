#include "document/placement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvarion::document {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool parsePage(const std::string& text, int32_t& page) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    page = std::atoi(text.c_str());
    return true;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

SeenPoint markCentre(const Placement& p, double width, double height, double unitsPerMm, double markSeenWidth) {
    const bool left = p.corner == Corner::TopLeft || p.corner == Corner::BottomLeft;
    const bool top = p.corner == Corner::TopLeft || p.corner == Corner::TopRight;
    SeenPoint centre{};
    if (p.slices > 0) {
        // Slice k of n lies at the right edge: the whole mark's box starts
        // (k + 1) slices left of it.
        const double slice = markSeenWidth / p.slices;
        centre.x = width - (p.slice + 1) * slice + markSeenWidth / 2;
    } else {
        centre.x = left ? p.x * unitsPerMm : width - p.x * unitsPerMm;
    }
    centre.y = top ? p.y * unitsPerMm : height - p.y * unitsPerMm;
    return centre;
}

std::optional<std::vector<std::pair<int32_t, int32_t>>> pageRanges(const std::string& text, std::string& bad) {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = part.find('-');
        int32_t first = 0, last = 0;
        const bool ok = dash == std::string::npos ? parsePage(part, first) && parsePage(part, last)
                                                  : parsePage(part.substr(0, dash), first) &&
                                                        parsePage(part.substr(dash + 1), last);
        if (!ok || first < 1 || last < first) {
            bad = part;
            return std::nullopt;
        }
        ranges.emplace_back(first, last);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ranges;
}

std::optional<PageListProblem> checkPageList(const std::string& text, bool across) {
    if (!across && text == "all") return std::nullopt;
    std::string bad;
    const auto ranges = pageRanges(text, bad);
    if (across && (!ranges || ranges->size() != 1 || (*ranges)[0].second == (*ranges)[0].first)) {
        return PageListProblem{quoted(text) + " is not a range of at least two pages (N-M)"};
    }
    if (!ranges) return PageListProblem{quoted(bad) + " is not a page or a range of pages (e.g. 1,3-5 or all)"};
    return std::nullopt;
}

std::optional<PageListProblem> pageList(const std::string& text, int32_t count, std::vector<int32_t>& pages) {
    pages.clear();
    if (text == "all") {
        for (int32_t i = 1; i <= count; ++i) pages.push_back(i);
        return std::nullopt;
    }
    std::string bad;
    const auto ranges = pageRanges(text, bad);
    if (!ranges) return PageListProblem{quoted(bad) + " is not a page or a range of pages (e.g. 1,3-5 or all)"};
    std::vector<bool> chosen(static_cast<std::size_t>(count) + 1, false);
    for (const auto& [first, last] : *ranges) {
        if (last > count) {
            return PageListProblem{"page " + std::to_string(last) + " is out of range (the document has " +
                                   std::to_string(count) + (count == 1 ? " page)" : " pages)")};
        }
        for (int32_t i = first; i <= last; ++i) chosen[static_cast<std::size_t>(i)] = true;
    }
    for (int32_t i = 1; i <= count; ++i) {
        if (chosen[static_cast<std::size_t>(i)]) pages.push_back(i);
    }
    return std::nullopt;
}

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
