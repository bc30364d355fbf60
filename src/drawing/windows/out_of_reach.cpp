// LineTo, Rectangle and Ellipse where GDI's own work would not be bounded by
// the bitmap (measured under Wine 8): a wide pen's stroke costs GDI time in
// proportion to the pen, and an ellipse's ring in proportion to its outline
// times the pen, wherever they lie. A 1000 mm seal border (a pen of 23622
// on a 944-pixel canvas, its ellipse turned inside out around the canvas)
// took 53 seconds, one of 100000 mm and a handwriting stroke of 10^6 pixels
// did not come back at all. What such a call leaves on the bitmap is known
// from GDI's rules (base/wide_line_geometry.h; a ring is the wide lines
// between its outline's pixels) without drawing it:
//
// - a stroke that covers the whole bitmap inks every pixel: drawn instead as
//   one round end, just wide enough, at the bitmap's centre;
// - a figure whose outline cannot reach the bitmap paints it with its brush
//   when the bitmap lies inside, and leaves it alone when it lies outside;
//   a stroke that cannot reach it draws nothing.
//
// Every other call is GDI's own. "Covers" and "cannot reach" keep 4 pixels
// from the pen's half width, more than the pixels GDI's round ends and
// rounded corners lie from it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/deterministic_math.h"
#include "windows/windows_gdi.h"

namespace kelvarion::windows {
namespace {

constexpr double kMargin = 4;

// Lengths in IEEE double arithmetic (sqrtsd), not the C runtime's x87
// _hypot and sqrt: the same bits whatever the build. Coordinates are pixels
// of 32-bit positions, so the squares stay far from overflowing.
double length(double x, double y) { return math::sqrt(x * x + y * y); }

struct Canvas {
    double width = 0, height = 0;
    bool known = false;
};

// The bitmap selected into the DC.
Canvas canvasOf(HDC dc) {
    BITMAP bitmap{};
    const HGDIOBJ object = ::GetCurrentObject(dc, OBJ_BITMAP);
    if (object == nullptr || ::GetObjectW(object, sizeof bitmap, &bitmap) != sizeof bitmap) return {};
    if (bitmap.bmWidth <= 0 || bitmap.bmHeight <= 0) return {};
    return {static_cast<double>(bitmap.bmWidth), static_cast<double>(bitmap.bmHeight), true};
}

int penWidthOf(HDC dc) {
    LOGPEN pen{};
    if (::GetObjectW(::GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen) != sizeof pen) return 1;
    return pen.lopnStyle == PS_NULL ? 0 : std::max<int>(1, pen.lopnWidth.x);
}

// The centres of the bitmap's corner pixels.
std::pair<double, double> corner(const Canvas& c, int k) {
    return {(k & 1) != 0 ? c.width - 1 : 0.0, (k & 2) != 0 ? c.height - 1 : 0.0};
}

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return length(px - (ax + t * dx), py - (ay + t * dy));
}

// Whether the segment's stroke of radius r covers the whole bitmap: the
// points within r of a segment are a convex set, so its corners tell.
bool segmentCovers(const Canvas& c, double ax, double ay, double bx, double by, double r) {
    for (int k = 0; k < 4; ++k) {
        const auto [px, py] = corner(c, k);
        if (distanceToSegment(px, py, ax, ay, bx, by) > r) return false;
    }
    return true;
}

// Whether the box [left, right] x [top, bottom], grown by r, misses the bitmap.
bool boxMisses(const Canvas& c, double left, double top, double right, double bottom, double r) {
    return right + r < 0 || left - r > c.width - 1 || bottom + r < 0 || top - r > c.height - 1;
}

// The distance from (px, py), px, py >= 0, to the ellipse of semi-axes
// e0 >= e1 > 0 about the origin (Eberly's bisection on the foot point's
// parameter).
double distanceToEllipse(double e0, double e1, double px, double py) {
    if (py <= 0) {
        const double numer = e0 * px, denom = e0 * e0 - e1 * e1;
        if (numer < denom) {
            const double xe = numer / denom;
            const double x0 = e0 * xe, x1 = e1 * math::sqrt(std::max(0.0, 1 - xe * xe));
            return length(x0 - px, x1);
        }
        return std::fabs(px - e0);
    }
    if (px <= 0) return std::fabs(py - e1);
    const double z0 = px / e0, z1 = py / e1;
    const double g = z0 * z0 + z1 * z1 - 1;
    if (g == 0) return 0;
    const double r0 = (e0 / e1) * (e0 / e1);
    const double n0 = r0 * z0;
    double s0 = z1 - 1, s1 = g < 0 ? 0 : length(n0, z1) - 1, s = 0;
    for (int i = 0; i < 2200; ++i) {
        s = (s0 + s1) / 2;
        if (s == s0 || s == s1) break;
        const double a = n0 / (s + r0), b = z1 / (s + 1);
        const double f = a * a + b * b - 1;
        if (f > 0) {
            s0 = s;
        } else if (f < 0) {
            s1 = s;
        } else {
            break;
        }
    }
    const double x0 = r0 * px / (s + r0), x1 = py / (s + 1);
    return length(x0 - px, x1 - py);
}

struct EllipseGeometry {
    double cx, cy, a, b;  // GDI's path: centre and semi-axes

    bool inside(double px, double py) const {
        const double u = (px - cx) / a, v = (py - cy) / b;
        return u * u + v * v < 1;
    }
    double distance(double px, double py) const {
        const double u = std::fabs(px - cx), v = std::fabs(py - cy);
        return a >= b ? distanceToEllipse(a, b, u, v) : distanceToEllipse(b, a, v, u);
    }
};

// Inks the whole bitmap with the DC's pen colour: one round end at its
// centre, of a pen just wider than its diagonal; the pen and the current
// position are as they were afterwards.
void inkWhole(HDC dc, const Canvas& c) {
    LOGPEN pen{};
    ::GetObjectW(::GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen);
    const int width = 2 * static_cast<int>(std::ceil(length(c.width, c.height) / 2)) + 2 * static_cast<int>(kMargin);
    const HPEN wide = ::CreatePen(PS_SOLID, width, pen.lopnColor);
    if (wide == nullptr) return;
    const HGDIOBJ previous = ::SelectObject(dc, wide);
    POINT position{};
    const int x = static_cast<int>(c.width / 2), y = static_cast<int>(c.height / 2);
    ::MoveToEx(dc, x, y, &position);
    ::LineTo(dc, x, y);
    ::MoveToEx(dc, position.x, position.y, nullptr);
    ::SelectObject(dc, previous);
    ::DeleteObject(wide);
}

// Paints the whole bitmap with the DC's brush, as a figure's inside does.
void paintWhole(HDC dc, const Canvas& c) {
    const RECT whole{0, 0, static_cast<LONG>(c.width), static_cast<LONG>(c.height)};
    ::FillRect(dc, &whole, static_cast<HBRUSH>(::GetCurrentObject(dc, OBJ_BRUSH)));
}

// A box as GDI orders it; false when it has no width or height.
bool ordered(int64_t& l, int64_t& t, int64_t& r, int64_t& b) {
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return l != r && t != b;
}

}  // namespace

BOOL LineTo(HDC dc, int x, int y) {
    const int width = penWidthOf(dc);
    const Canvas c = canvasOf(dc);
    POINT from{};
    if (width >= 2 && c.known && ::GetCurrentPositionEx(dc, &from)) {
        const double ax = from.x, ay = from.y, bx = x, by = y;
        if (segmentCovers(c, ax, ay, bx, by, width / 2.0 - kMargin)) {
            inkWhole(dc, c);
            return ::MoveToEx(dc, x, y, nullptr);
        }
        const double reach = width / 2.0 + kMargin;
        bool misses = boxMisses(c, std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), reach);
        // Beyond the box test, the segment's distance from each corner.
        if (!misses && width > 2 * (c.width + c.height)) {
            misses = true;
            for (int k = 0; k < 4 && misses; ++k) {
                const auto [px, py] = corner(c, k);
                misses = distanceToSegment(px, py, ax, ay, bx, by) > reach + c.width + c.height;
            }
        }
        if (misses) return ::MoveToEx(dc, x, y, nullptr);
    }
    return native::LineTo(dc, x, y);
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    const int width = penWidthOf(dc);
    const Canvas c = canvasOf(dc);
    int64_t l = left, t = top, r = right, b = bottom;
    if (!c.known || !ordered(l, t, r, b)) return native::Rectangle(dc, left, top, right, bottom);
    // The path runs through (l, t) ... (r - 1, b - 1).
    const double pl = static_cast<double>(l), pt = static_cast<double>(t);
    const double pr = static_cast<double>(r - 1), pb = static_cast<double>(b - 1);
    const double half = std::max(width, 1) / 2.0;
    if (width >= 2) {
        const double sides[4][4] = {{pl, pt, pr, pt}, {pr, pt, pr, pb}, {pr, pb, pl, pb}, {pl, pb, pl, pt}};
        for (const auto& s : sides) {
            if (segmentCovers(c, s[0], s[1], s[2], s[3], half - kMargin)) {
                inkWhole(dc, c);
                return TRUE;
            }
        }
    }
    const double reach = half + kMargin;
    if (pl + reach < 0 && pr - reach > c.width - 1 && pt + reach < 0 && pb - reach > c.height - 1) {
        paintWhole(dc, c);
        return TRUE;
    }
    if (boxMisses(c, pl, pt, pr, pb, reach)) return TRUE;
    return native::Rectangle(dc, left, top, right, bottom);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    const int width = penWidthOf(dc);
    const Canvas c = canvasOf(dc);
    int64_t l = left, t = top, r = right, b = bottom;
    // Boxes of a pixel's width or height are GDI's own.
    if (!c.known || !ordered(l, t, r, b) || r - l < 2 || b - t < 2) return native::Ellipse(dc, left, top, right, bottom);
    const EllipseGeometry e{(static_cast<double>(l) + static_cast<double>(r - 1)) / 2,
                            (static_cast<double>(t) + static_cast<double>(b - 1)) / 2,
                            static_cast<double>(r - 1 - l) / 2, static_cast<double>(b - 1 - t) / 2};
    const double half = std::max(width, 1) / 2.0;
    // Covered: no point inside lies further than the minor semi-axis from
    // the outline, and of the points outside (a convex distance) the
    // corners lie furthest.
    const double cover = half - kMargin;
    if (width >= 2 && std::min(e.a, e.b) <= cover) {
        bool covered = true;
        for (int k = 0; k < 4 && covered; ++k) {
            const auto [px, py] = corner(c, k);
            covered = e.inside(px, py) || e.distance(px, py) <= cover;
        }
        if (covered) {
            inkWhole(dc, c);
            return TRUE;
        }
    }
    // Out of reach: the bitmap inside, its corners further from the outline
    // than the ring reaches (the points that far inside are a convex set);
    // or outside the box grown by the ring.
    const double reach = half + kMargin;
    bool inside = true;
    for (int k = 0; k < 4 && inside; ++k) {
        const auto [px, py] = corner(c, k);
        inside = e.inside(px, py) && e.distance(px, py) > reach;
    }
    if (inside) {
        paintWhole(dc, c);
        return TRUE;
    }
    if (boxMisses(c, e.cx - e.a, e.cy - e.b, e.cx + e.a, e.cy + e.b, reach)) return TRUE;
    return native::Ellipse(dc, left, top, right, bottom);
}

}  // namespace kelvarion::windows
