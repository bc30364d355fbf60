// Where a stamp goes on a page or an image: the mark's centre at a distance
// from a named corner of the page as it is seen, turned, with an opacity;
// or, for a cross-page seal, a vertical slice of it at each page's right
// edge. Pure arithmetic and page lists, shared by the library (which checks
// a request before drawing anything) and the stamping module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvarion::document {

// The values of kelvarion_corner.
enum class Corner : int32_t { BottomRight = 0, BottomLeft = 1, TopRight = 2, TopLeft = 3 };

struct Placement {
    Corner corner = Corner::BottomRight;
    double x = 0;         // mm from the corner's vertical edge, inwards (not used across pages)
    double y = 0;         // mm from the corner's horizontal edge, inwards
    double rotation = 0;  // degrees, counter-clockwise as seen
    double opacity = 1;   // 0 to 1
    // Cross-page: the page (or image) is slice `slice` of `slices`.
    int32_t slices = 0;
    int32_t slice = 0;
};

// A point of the page as it is seen: x right, y down from its top left.
struct SeenPoint {
    double x, y;
};

// The mark's centre on a page seen as width x height (the same units as
// mm * unitsPerMm), for a mark `markSeenWidth` wide once turned whose left
// end lies `markSeenLeft` from its centre (-markSeenWidth / 2 unless given:
// a turned mark's ink is not centred in its turned box).
SeenPoint markCentre(const Placement& placement, double width, double height, double unitsPerMm,
                     double markSeenWidth, std::optional<double> markSeenLeft = std::nullopt);

// Why a page list is refused: its form, or a page the document lacks.
struct PageListProblem {
    std::string message;  // "\"2-x\" is not a page or a range of pages (e.g. 1,3-5 or all)"
};

// The form of a page list: "all", "odd", "even", or pages and ranges ("1,3-5",
// "last", "-2" for the page before the last, "2-last"); across pages, a list
// of more than one page. An empty optional when it is good.
std::optional<PageListProblem> checkPageList(const std::string& text, bool across);

// The page numbers (1-based, in order, each once) of a checked list for a
// document of `count` pages; a problem naming the first page out of range.
std::optional<PageListProblem> pageList(const std::string& text, int32_t count, std::vector<int32_t>& pages);

// The width and height of a w x h box turned by `degrees`.
double turnedWidth(double w, double h, double degrees);
double turnedHeight(double w, double h, double degrees);

// A number the way messages show it ("%g").
std::string messageNumber(double value);

}  // namespace kelvarion::document
