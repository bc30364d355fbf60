// The realism stage: a rendered seal turned into what a photographed or
// scanned impression on a document looks like, with every random choice a
// function of one key.
//
//     AgingPlan plan = planAging(seal.width, seal.height, dpi / 25.4, strengths, key);
//     AgedImage image = age(seal, plan, &printedLines);
//     // plan.sealToImage maps the seal's pixel coordinates (its labels) onto image.
//
// The stage is made in three steps so that a test can follow one element of
// a seal through it: planAging (the choices, from the sizes alone), inkOpacity
// (the seal's ink on the output image) and finishImage (paper, print, the ink
// multiplied over them, noise).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "realism/effects.h"
#include "realism/homography.h"
#include "realism/plane.h"
#include "realism/random.h"

namespace kelvarion::realism {

// A seal's ink: levels 0 (none) to 255 (full), the top row first.
struct InkPicture {
    int width = 0;
    int height = 0;
    const uint8_t* levels = nullptr;
    std::size_t stride = 0;
};

// Lines of printed text the paper may carry, as coverage (0 paper, 1 ink)
// at the seal's resolution; the host draws them (the stage has no fonts).
struct PrintedLines {
    std::vector<Plane> lines;
};

// Every choice the stage made for one image. A magnitude is 0 for an
// effect left out.
struct AgingPlan {
    int sealWidth = 0, sealHeight = 0;
    double pixelsPerMm = 0.0;
    RandomKey key;
    std::array<double, kEffectCount> magnitude{};

    double rotationDegrees = 0.0;      // clockwise
    double tiltAboutX = 0.0, tiltAboutY = 0.0;  // degrees, the camera's
    double tiltDirectionDegrees = 0.0;  // the impression's faint side (Effect::Tilt)
    double ghostShiftX = 0.0, ghostShiftY = 0.0, ghostDegrees = 0.0, ghostOpacity = 0.0;  // Effect::Double
    double blurSigma = 0.0;            // output pixels
    int creases = 0;
    double inkStrength = 1.0;          // the fullest ink's opacity
    bool plain = true;                 // every magnitude 0: the seal as drawn, on white

    int width = 0, height = 0;         // the output image
    Homography sealToImage = Homography::identity();
    Homography pageToImage = Homography::identity();  // the paper's own axes (print lines run along x)

    // How far, in seal pixels, a drawn element's ink may spread beyond its
    // drawn outline (rough edges, blur). A second impression is not a
    // spread: it is the seal again, moved by the ghost's shift and turn.
    double spread = 0.0;
};

// The choices for a seal picture of that size at that resolution. The
// output image holds `extent` (points of the picture around its ink, in its
// pixel coordinates; none: the whole picture) turned and tilted, with paper
// all round.
AgingPlan planAging(int sealWidth, int sealHeight, double pixelsPerMm, const Strengths& strengths, RandomKey key,
                    const std::vector<Point>& extent = {});

// Points around the ink of a picture: the ends of its inked rows.
std::vector<Point> inkExtent(const InkPicture& seal);

// The seal's ink opacity (0 to 1) on the output image: uneven pressure,
// fading, pooling, rough and broken edges, a tilted or second impression,
// turned and seen in perspective, blurred. Without `second`, the plan's
// second impression is left out (the ink of the first alone).
Plane inkOpacity(const InkPicture& seal, const AgingPlan& plan, bool second = true);

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // red, green, blue; the top row first
};

// The paper (tone and grain, fibres, creases, printed lines) with the ink of
// `colour` (0xRRGGBB) multiplied over it, and sensor noise.
RgbImage finishImage(const Plane& opacity, const AgingPlan& plan, uint32_t colour, const PrintedLines* print);

struct AgedImage {
    RgbImage image;
    AgingPlan plan;
};

// All three steps, the output image sized to the seal's ink.
AgedImage age(const InkPicture& seal, uint32_t colour, double pixelsPerMm, const Strengths& strengths, RandomKey key,
              const PrintedLines* print);

}  // namespace kelvarion::realism
