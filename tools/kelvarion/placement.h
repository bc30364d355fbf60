// Where a stamp goes on a page or an image: the seal's centre at a distance
// from a named corner of the page as it is seen, turned, with an opacity;
// or, for the cross-page seal, a vertical slice of it at each page's right
// edge.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvarion::cli {

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

struct Placement {
    Corner corner = Corner::BottomRight;
    double x = 0;  // mm from the corner's vertical edge, inwards (not used across pages)
    double y = 0;  // mm from the corner's horizontal edge, inwards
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

// The seal's centre on a page seen as width x height (the same units as
// mm * unitsPerMm), for a stamp of seenWidth wide once turned.
SeenPoint sealCentre(const Placement& placement, double width, double height, double unitsPerMm, double sealSeenWidth);

// The ranges of a list such as "1,3-5" (not "all"), checked only for their
// form; UsageError naming the option and the part that is no page or range.
std::vector<std::pair<int32_t, int32_t>> pageRanges(const std::string& text, const std::string& option);

// The page numbers (1-based) of a list such as "1,3-5" or "all"; UsageError
// naming the option and the value for one that is not a page of `count`.
std::vector<int32_t> pageList(const std::string& text, int32_t count, const std::string& option);

// "N-M": the pages of a cross-page seal, at least two; checkAcross looks at
// the form only.
void checkAcross(const std::string& text);
std::vector<int32_t> acrossPages(const std::string& text, int32_t count);

// The width of a w x h box turned by `degrees`.
double turnedWidth(double w, double h, double degrees);
double turnedHeight(double w, double h, double degrees);

}  // namespace kelvarion::cli
