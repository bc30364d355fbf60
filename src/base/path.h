// A path in device pixels: contours of lines and Bézier curves, in double
// precision, where pixel (x, y) spans x ... x + 1 and y ... y + 1. The
// drawing layer's backends hand geometry to each other in this form (glyph
// outlines on their way into a recording, say).
#pragma once

#include <cstdint>
#include <vector>

namespace kelvarion {

struct PathPoint {
    double x = 0;
    double y = 0;
};

struct Path {
    // Each verb consumes 1 (Move, Line), 2 (Quadratic), 3 (Cubic) or 0
    // (Close) points.
    enum Verb : uint8_t { Move, Line, Quadratic, Cubic, Close };

    std::vector<uint8_t> verbs;
    std::vector<PathPoint> points;

    bool empty() const { return verbs.empty(); }
    void clear() {
        verbs.clear();
        points.clear();
    }
    void moveTo(PathPoint p) {
        verbs.push_back(Move);
        points.push_back(p);
    }
    void lineTo(PathPoint p) {
        verbs.push_back(Line);
        points.push_back(p);
    }
    void quadTo(PathPoint c, PathPoint p) {
        verbs.push_back(Quadratic);
        points.push_back(c);
        points.push_back(p);
    }
    void cubicTo(PathPoint c1, PathPoint c2, PathPoint p) {
        verbs.push_back(Cubic);
        points.push_back(c1);
        points.push_back(c2);
        points.push_back(p);
    }
    void close() { verbs.push_back(Close); }

    // Appends every contour of `other`.
    void append(const Path& other) {
        verbs.insert(verbs.end(), other.verbs.begin(), other.verbs.end());
        points.insert(points.end(), other.points.begin(), other.points.end());
    }
};

}  // namespace kelvarion
