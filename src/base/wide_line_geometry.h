// Where GDI puts a wide pen's straight stroke (CreatePen with a width of 2
// or more: round ends), as measured on GDI under Wine with probes drawing
// 362 segments of every direction and widths 2 to 25, all matched pixel for
// pixel. The stand-in's raster fills these shapes (standin/raster/
// wide_line.cpp) and a vector DC records them (vector/vector_dc.cpp).
//
// A stroke of width w from P to Q is the union of:
//
// - the round end at each point: the pixels of Ellipse (x - w/2, y - w/2,
//   x - w/2 + w, y - w/2 + w) with a one-pixel pen, outline and inside (w/2
//   rounded down), so an odd pen is centred on the pixel and an even one on
//   its top-left corner; a line of no length is this end alone;
//
// - the body, a quadrilateral with integer corners. The points are ordered
//   so that the stroke runs downwards (or, level, to the left): P and Q swap
//   when Q lies above P, or level with it and to its right. With
//   v = (w / 2) (-dy, dx) / length, one side's corners are P + round(v) and
//   Q + round(v) (to the nearest integer, halves upwards), the other side's
//   P + out(-v) and Q + out(-v) (each coordinate rounded away from zero).
//   It is filled as GDI fills polygons: pixel (x, y) is inside when the
//   point (x, y) is, a point on a left or top edge counting as inside, one
//   on a right or bottom edge not.
//
// So Line (20, 100) - (380, 109) with a pen of 3 covers rows 102-105 of
// column 180 (where the line is at 104), and Line (20, 100) - (380, 91) rows
// 95-98 of it (the line at 96): the extra row lies on the side the rounding
// pushes out. A polyline is the union of its segments' strokes.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

namespace kelvarion {

struct WideLineBody {
    int64_t x[4], y[4];  // P + near, Q + near, Q + far, P + far
};

namespace detail {

// To the nearest integer, a half upwards (floor(v + 0.5) without the
// rounding of that addition).
inline int64_t roundHalfUp(double v) {
    const double below = std::floor(v);
    return static_cast<int64_t>(below) + (v - below >= 0.5 ? 1 : 0);
}

inline int64_t roundOutwards(double v) { return static_cast<int64_t>(v > 0 ? std::ceil(v) : -std::ceil(-v)); }

}  // namespace detail

// The body of a stroke between two distinct points.
inline WideLineBody wideLineBody(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t penWidth) {
    if (y2 < y1 || (y2 == y1 && x2 > x1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
    const double length = std::sqrt(dx * dx + dy * dy);
    const double half = penWidth / 2.0;
    const double vx = -dy * half / length, vy = dx * half / length;
    const int64_t nx = detail::roundHalfUp(vx), ny = detail::roundHalfUp(vy);
    const int64_t fx = detail::roundOutwards(-vx), fy = detail::roundOutwards(-vy);
    return {{x1 + nx, x2 + nx, x2 + fx, x1 + fx}, {y1 + ny, y2 + ny, y2 + fy, y1 + fy}};
}

// The box of the round end at (x, y): left, top; it is penWidth across.
inline std::pair<int64_t, int64_t> wideLineEnd(int64_t x, int64_t y, int32_t penWidth) {
    return {x - penWidth / 2, y - penWidth / 2};
}

}  // namespace kelvarion
