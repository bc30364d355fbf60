// Plane projective maps: how a seal's picture is turned, tilted towards the
// camera and placed on the output image, and how its labels move with it.
// Coordinates are continuous pixel coordinates: pixel (i, j) covers
// [i, i + 1) x [j, j + 1), so its centre is (i + 0.5, j + 0.5).
#pragma once

#include <array>
#include <vector>

namespace kelvarion::realism {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// A 3 x 3 matrix acting on (x, y, 1), row-major.
class Homography {
  public:
    static Homography identity();
    static Homography translation(double dx, double dy);
    // Turned by `degrees` clockwise on the image (y grows downwards) about
    // (cx, cy).
    static Homography rotation(double degrees, Point centre);
    // A camera tilted `aboutX` degrees around the horizontal axis through
    // `centre` and `aboutY` around the vertical one, at `focal` pixels from
    // the picture: the picture plane seen in perspective.
    static Homography tilt(double aboutX, double aboutY, double focal, Point centre);

    // This map after `first`: (this * first)(p) = this(first(p)).
    Homography after(const Homography& first) const;
    Homography inverse() const;

    Point map(Point p) const;
    std::vector<Point> map(const std::vector<Point>& points) const;

    const std::array<double, 9>& matrix() const { return m_; }
    // The map is a translation by whole pixels (or none).
    bool isWholePixelShift() const;

  private:
    explicit Homography(const std::array<double, 9>& m) : m_(m) {}
    std::array<double, 9> m_;
};

struct Box {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

Box boundsOf(const std::vector<Point>& points);

}  // namespace kelvarion::realism
