/*
 * Builds 3 x 3 plane maps, chains and inverts them, and carries points through them. The maps made
 * here are joined by after() into a single matrix, the rightmost applied first, so a point costs
 * one product and one division however many steps went in. boundsOf gives the upright box around a
 * set of points.
 */
#include "realism/homography.h"

#include <algorithm>
#include <cmath>

#include "realism/angles.h"

namespace kelvarion::realism {

Homography Homography::identity() { return Homography({1, 0, 0, 0, 1, 0, 0, 0, 1}); }

Homography Homography::translation(double dx, double dy) { return Homography({1, 0, dx, 0, 1, dy, 0, 0, 1}); }

// The last column is the centre minus the turned centre, so the centre maps to itself. For 90
// degrees about (10, 10) it is (20, 0), and (20, 10), right of the centre, goes to (10, 20), below
// it.
Homography Homography::rotation(double degrees, Point centre) {
    const auto [s, c] = sineCosineDegrees(degrees);
    // With y downwards, (c, -s; s, c) turns clockwise as the image is seen.
    return Homography({c, -s, centre.x - c * centre.x + s * centre.y,  //
                       s, c, centre.y - s * centre.x - c * centre.y,   //
                       0, 0, 1});
}

Homography Homography::tilt(double aboutX, double aboutY, double focal, Point centre) {
    // The picture's point (X, Y) about its centre, on the plane turned by
    // R = Ry * Rx at `focal` from the camera, is seen at
    // focal * (R (X, Y, 0) + (0, 0, focal)) / z: the centre stays put.
    const auto [sx, cx] = sineCosineDegrees(aboutX);
    const auto [sy, cy] = sineCosineDegrees(aboutY);
    const double r00 = cy, r01 = sy * sx;
    const double r10 = 0, r11 = cx;
    const double r20 = -sy, r21 = cy * sx;
    // The picture lies at Z = 0, so R's third column drops out; dividing by focal makes w 1 at the
    // centre. With aboutY = 30 and focal = 1000, X = 100 has w = 0.95 and lands at 91.2, while X =
    // -100 lands at -82.5.
    const Homography seen({r00, r01, 0, r10, r11, 0, r20 / focal, r21 / focal, 1});
    return translation(centre.x, centre.y).after(seen).after(translation(-centre.x, -centre.y));
}

Homography Homography::after(const Homography& first) const {
    std::array<double, 9> out{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            out[row * 3 + col] = m_[row * 3] * first.m_[col] + m_[row * 3 + 1] * first.m_[3 + col] +
                                 m_[row * 3 + 2] * first.m_[6 + col];
        }
    }
    return Homography(out);
}

// The adjugate over the determinant, which must not be zero. It is 1, up to rounding, for shifts
// and rotations, and cos(aboutX) * cos(aboutY) for a tilt, nearing zero as the picture turns
// edge-on.
Homography Homography::inverse() const {
    const auto& m = m_;
    const std::array<double, 9> adjugate = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    const double determinant = m[0] * adjugate[0] + m[1] * adjugate[3] + m[2] * adjugate[6];
    std::array<double, 9> out{};
    for (int i = 0; i < 9; ++i) out[i] = adjugate[i] / determinant;
    return Homography(out);
}

Point Homography::map(Point p) const {
    // Under a tilt w varies across the picture, and it must not be 0 at p.
    const double w = m_[6] * p.x + m_[7] * p.y + m_[8];
    return {(m_[0] * p.x + m_[1] * p.y + m_[2]) / w, (m_[3] * p.x + m_[4] * p.y + m_[5]) / w};
}

std::vector<Point> Homography::map(const std::vector<Point>& points) const {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const Point& p : points) out.push_back(map(p));
    return out;
}

// The comparisons are exact: a rounding error left in an entry by a chain of maps makes this
// false, as does a common factor on the whole matrix.
bool Homography::isWholePixelShift() const {
    return m_[0] == 1 && m_[1] == 0 && m_[3] == 0 && m_[4] == 1 && m_[6] == 0 && m_[7] == 0 && m_[8] == 1 &&
           m_[2] == std::floor(m_[2]) && m_[5] == std::floor(m_[5]);
}

Box boundsOf(const std::vector<Point>& points) {
    if (points.empty()) return {};
    // Starts from the first point, since a box of zeros would pull the origin in.
    Box box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Point& p : points) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

}  // namespace kelvarion::realism
