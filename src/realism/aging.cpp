/*
 * Turns a seal's ink levels into an RGB picture of an aged impression on paper. The work runs in a
 * fixed order that age() shows: planAging draws the choices and sizes the canvas, inkOpacity
 * builds the ink in seal pixels and carries it onto that canvas, and finishImage lays it over a
 * synthetic sheet. The AgingPlan is the state they share; its key lets later steps derive their
 * own noise, so the same inputs repeat the same picture. The seal given to inkOpacity must have
 * the size the plan was made for, and finishImage needs an opacity plane of the plan's output
 * size.
 */
#include "realism/aging.h"

#include <algorithm>
#include <cmath>

#include "realism/angles.h"

namespace kelvarion::realism {
namespace {

// The result indexes AgingPlan::magnitude, so an effect's value must stay below kEffectCount.
constexpr std::size_t index(Effect effect) { return static_cast<std::size_t>(effect); }

// Each effect draws its choices from a stream of its own and its pixels'
// noise from a key of its own, so the strength of one effect never changes
// what another does.
enum KeyPart : uint64_t {
    // The ranges stay apart only while there are at most 100 effects: effect number 100 would get
    // choice key 200, which is already the pixel key of effect 0.
    kChoices = 100,  // + effect
    kPixels = 200,   // + effect
    kPadding = 300,
    kTone = 301,
    kPrintLayout = 302,
};

// Each call starts the effect's stream from its beginning, so the order of draws within an effect
// is part of the result for a key.
Random choices(RandomKey key, Effect effect) { return Random(key.derive(kChoices + index(effect))); }
// `part` separates several noise fields of one effect, such as the rough outline (0) and the
// breaks (1) of Edges.
RandomKey pixelKey(RandomKey key, Effect effect, uint64_t part = 0) {
    return key.derive(kPixels + index(effect)).derive(part);
}

int radiusOf(double millimetres, double pixelsPerMm) {
    return std::max(1, static_cast<int>(std::floor(millimetres * pixelsPerMm + 0.5)));
}

// Maps a point of the first impression to its place in the second: turned about the seal's centre,
// then shifted. Resampling needs the inverse.
Homography ghostMotion(const AgingPlan& plan) {
    const Point centre{plan.sealWidth / 2.0, plan.sealHeight / 2.0};
    return Homography::translation(plan.ghostShiftX, plan.ghostShiftY)
        .after(Homography::rotation(plan.ghostDegrees, centre));
}

}  // namespace

// Any level above 0 counts as ink. A picture without ink gives an empty list, which planAging
// takes to mean the whole picture.
std::vector<Point> inkExtent(const InkPicture& seal) {
    std::vector<Point> left, right;
    for (int y = 0; y < seal.height; ++y) {
        const uint8_t* row = seal.levels + static_cast<std::size_t>(y) * seal.stride;
        int first = 0;
        while (first < seal.width && row[first] == 0) ++first;
        // Besides skipping blank rows, this guarantees that the backward scan below meets an inked
        // pixel before it runs off the row.
        if (first == seal.width) continue;
        int last = seal.width - 1;
        while (row[last] == 0) --last;
        // The row's pixels span y to y + 1.
        left.push_back({static_cast<double>(first), static_cast<double>(y)});
        left.push_back({static_cast<double>(first), y + 1.0});
        // The right end is one past the last inked pixel, as that pixel covers last to last + 1.
        // Ink in pixels 3 to 7 of row 5 gives x = 3 and x = 8, at y = 5 and y = 6.
        right.push_back({last + 1.0, static_cast<double>(y)});
        right.push_back({last + 1.0, y + 1.0});
    }
    // The right side is appended bottom to top, so the points run down the left of the ink and
    // back up its right.
    left.insert(left.end(), right.rbegin(), right.rend());
    return left;
}

// Draws each effect's choices from its own stream, then derives the geometry from them. For the
// event-like effects (Tilt, Double, Print, Creases) the strength is a probability; for the others
// it scales the magnitude.
AgingPlan planAging(int sealWidth, int sealHeight, double pixelsPerMm, const Strengths& strengths, RandomKey key,
                    const std::vector<Point>& extent) {
    AgingPlan plan;
    plan.sealWidth = sealWidth;
    plan.sealHeight = sealHeight;
    plan.pixelsPerMm = pixelsPerMm;
    plan.key = key;
    const double size = std::max(sealWidth, sealHeight);

    for (const EffectInfo& info : kEffects) {
        const double strength = strengths[info.effect];
        Random random = choices(key, info.effect);
        // A case that assigns nothing here leaves the magnitude at 0, which later steps read as
        // "effect left out".
        double& magnitude = plan.magnitude[index(info.effect)];
        switch (info.effect) {
            case Effect::Tilt: {
                // An event: it happens or not, then with a magnitude of its own.
                const bool happens = random.chance(strength);
                // Drawn whether or not the event happens, so changing the strength only switches
                // the event on or off and leaves its amount and direction as they were for this
                // key.
                const double amount = random.range(0.4, 1.0);
                plan.tiltDirectionDegrees = random.range(0.0, 360.0);
                magnitude = happens ? amount : 0.0;
                break;
            }
            case Effect::Double: {
                const bool happens = random.chance(strength);
                const double amount = random.range(0.3, 1.0);
                const auto [s, c] = sineCosineDegrees(random.range(0.0, 360.0));
                // With a longer side of 1000 pixels and an amount of 0.5, the ghost moves 6
                // pixels, turns by at most 0.6 degrees and has opacity 0.425.
                const double shift = amount * 0.012 * size;
                const double turn = amount * 1.2 * random.range(-1.0, 1.0);
                const double opacity = 0.25 + 0.35 * amount;
                // Without the event the ghost fields keep their zeros; inkOpacity tests
                // ghostOpacity to decide whether to draw a second impression.
                if (happens) {
                    magnitude = amount;
                    plan.ghostShiftX = shift * c;
                    plan.ghostShiftY = shift * s;
                    plan.ghostDegrees = turn;
                    plan.ghostOpacity = opacity;
                }
                break;
            }
            case Effect::Print: {
                // Some seals lie on printed lines, others on a blank part of the page.
                const bool happens = random.chance(strength);
                const double amount = random.range(0.5, 1.0);
                magnitude = happens ? amount : 0.0;
                break;
            }
            case Effect::Creases: {
                const bool happens = random.chance(strength);
                const bool second = random.chance(0.3);
                const double amount = random.range(0.3, 1.0);
                // The count drives addCreases, while the magnitude sets how dark each fold is.
                plan.creases = happens ? (second ? 2 : 1) : 0;
                magnitude = happens ? amount : 0.0;
                break;
            }
            case Effect::Rotation: {
                const double turn = random.range(-1.0, 1.0);
                // Strength limits the angle: strength 0.5 and a draw of -0.4 give -36 degrees and
                // a magnitude of 0.2.
                plan.rotationDegrees = strength * 180.0 * turn;
                magnitude = std::fabs(plan.rotationDegrees) / 180.0;
                break;
            }
            case Effect::Perspective: {
                const double amount = random.range(0.25, 1.0);
                const double x = random.range(-1.0, 1.0);
                const double y = random.range(-1.0, 1.0);
                // The magnitude also bounds the camera's angles: at most 25 degrees about either
                // axis, and only at full strength and amount.
                magnitude = strength * amount;
                plan.tiltAboutX = magnitude * 25.0 * x;
                plan.tiltAboutY = magnitude * 25.0 * y;
                break;
            }
            default: {
                // The amount starts at 0.25, so an effect that is switched on keeps at least a
                // quarter of its strength.
                const double amount = random.range(0.25, 1.0);
                magnitude = strength * amount;
                break;
            }
        }
    }
    const auto& m = plan.magnitude;
    // An exact comparison works here because effects left out hold exactly 0. finishImage uses the
    // flag to keep the seal colour unclamped.
    plan.plain = std::all_of(m.begin(), m.end(), [](double v) { return v == 0.0; });
    plan.blurSigma = m[index(Effect::Blur)] * 0.2 * pixelsPerMm;
    // Paper shows through the fullest ink of a grainy sheet.
    plan.inkStrength = 1.0 - 0.12 * m[index(Effect::Grain)];

    // Where the seal lands: turned about its centre, the page seen by a
    // tilted camera, with paper all round.
    const Point centre{sealWidth / 2.0, sealHeight / 2.0};
    const Homography turn = Homography::rotation(plan.rotationDegrees, centre);
    const Homography camera = Homography::tilt(plan.tiltAboutX, plan.tiltAboutY, 1.6 * size, centre);
    // The seal is turned first and then seen by the camera. The page gets the camera alone, which
    // is why a rotated seal stands at an angle to the printed lines.
    const Homography placed = camera.after(turn);
    const std::vector<Point> corners = {{0, 0},
                                        {static_cast<double>(sealWidth), 0},
                                        {static_cast<double>(sealWidth), static_cast<double>(sealHeight)},
                                        {0, static_cast<double>(sealHeight)}};
    const Box box = boundsOf(placed.map(extent.empty() ? corners : extent));
    Random padding(key.derive(kPadding));
    // Whole pixels of paper, 3 to 9 percent of the longer side, the same on all four sides. A side
    // of 1000 gives 30 to 90.
    const double pad = std::floor((0.03 + 0.06 * padding.uniform()) * size);
    const double left = std::floor(box.left), top = std::floor(box.top);
    // The box is widened to whole pixels before padding, so no ink is cut off. A box from 10.4 to
    // 210.2 with a pad of 30 gives 211 - 10 + 60 = 261.
    plan.width = static_cast<int>(std::ceil(box.right) - left + 2 * pad);
    plan.height = static_cast<int>(std::ceil(box.bottom) - top + 2 * pad);
    const Homography shift = Homography::translation(pad - left, pad - top);
    // Both maps end in the same shift; changing one alone would slide the print against the seal.
    plan.sealToImage = shift.after(placed);
    plan.pageToImage = shift.after(camera);

    // Edges reach a blur radius out and blur spreads visible ink about 1.5
    // sigma. A second impression is a copy of its own (its map is in the
    // plan), not a spread of the first.
    double spread = 0.0;
    // Must use the same 0.08 mm as the edge blur in inkOpacity, or the reported spread no longer
    // matches the ink.
    if (m[index(Effect::Edges)] > 0) spread += radiusOf(0.08, pixelsPerMm);
    spread += 1.5 * plan.blurSigma;
    plan.spread = spread;
    return plan;
}

// Coverage (`ink`) and amount of ink (`density`) are built apart in seal pixels, then multiplied.
// The second impression is added to the result, and only then is the ink moved onto the output
// image.
Plane inkOpacity(const InkPicture& seal, const AgingPlan& plan, bool second) {
    const int w = seal.width, h = seal.height;
    const auto& m = plan.magnitude;
    const double ppm = plan.pixelsPerMm;
    const std::size_t count = static_cast<std::size_t>(w) * h;
    Plane ink(w, h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = seal.levels + static_cast<std::size_t>(y) * seal.stride;
        float* out = ink.row(y);
        for (int x = 0; x < w; ++x) out[x] = in[x] * (1.0f / 255.0f);
    }

    // Rough and broken edges: the outline pushed in and out by fine noise
    // (only within a blur radius of the drawn ink), and holes where a coarser
    // noise is lowest.
    if (const float edges = static_cast<float>(m[index(Effect::Edges)]); edges > 0) {
        // A copy, because the blur works in place and the sharp ink is still needed below.
        Plane near = ink;
        boxBlur(near, radiusOf(0.08, ppm));
        const Plane rough = smoothNoise(w, h, std::max(1.5, 0.12 * ppm), pixelKey(plan.key, Effect::Edges, 0));
        const Plane breaks = smoothNoise(w, h, 0.8 * ppm, pixelKey(plan.key, Effect::Edges, 1));
        const float threshold = 0.1f * edges;
        const float push = 2.4f * edges;
        float* a = ink.values.data();
        const float* b = near.values.data();
        const float* r = rough.values.data();
        const float* k = breaks.values.data();
        for (std::size_t i = 0; i < count; ++i) {
            // Peaks at 1 where the blurred ink is 0.5 and falls to 0 in blank paper and deep ink,
            // so the noise moves only the outline. With edges 1 and r = 0.75 at the peak, the push
            // is 0.25 * 2.4 = 0.6.
            const float edge = 4.0f * b[i] * (1.0f - b[i]);
            const float pushed = a[i] + (r[i] - 0.5f) * push * edge;
            // Holes open where the break noise lies under the threshold and close over the next
            // 0.04. With edges 0.5 that is from 0.05 to 0.09.
            a[i] = clamp01(pushed * smoothstep01((k[i] - threshold) * 25.0f));
        }
    }

    // The slow changes across the seal (pressure, a tilted impression, the
    // overall fading) on a grid 8 pixels apart, blended up.
    const float pressure = static_cast<float>(m[index(Effect::Pressure)]);
    const float tilt = static_cast<float>(m[index(Effect::Tilt)]);
    const float fading = static_cast<float>(m[index(Effect::Fading)]);
    constexpr int kStep = 8;
    const int cw = coarseSize(w, kStep), ch = coarseSize(h, kStep);
    // The most ink any pixel can get before the losses below. Full grain and full fading give 0.88
    // * 0.7 = 0.616.
    Plane slow(cw, ch, static_cast<float>(plan.inkStrength) * (1.0f - 0.3f * fading));
    if (pressure > 0) {
        // The feature size is divided by kStep because this noise is made in coarse cells, not
        // pixels.
        const Plane field = fractalNoise(cw, ch, 0.45 * std::max(w, h) / kStep, 2, pixelKey(plan.key, Effect::Pressure));
        for (std::size_t i = 0; i < slow.values.size(); ++i) {
            // Noise up to 0.25 costs nothing; from 0.75 on it takes the full 55 percent, scaled by
            // the pressure magnitude.
            slow.values[i] *= 1.0f - 0.55f * pressure * clamp01((field.values[i] - 0.25f) * 2.0f);
        }
    }
    if (tilt > 0) {
        const auto [s, c] = sineCosineDegrees(plan.tiltDirectionDegrees);
        const float radius = 0.5f * static_cast<float>(std::max(w, h));
        const float cx = w / 2.0f, cy = h / 2.0f;
        for (int j = 0; j < ch; ++j) {
            for (int i = 0; i < cw; ++i) {
                const float x = i * kStep + 0.5f - cx, y = j * kStep + 0.5f - cy;
                // g runs from 0 on the heavy side through 0.5 at the centre to 1 on the faint
                // side. Squaring it holds most of the loss to the faint side: at tilt 1 the centre
                // keeps 0.79 of its ink and the far end 0.15.
                const float g = clamp01(0.5f + 0.5f * (x * static_cast<float>(c) + y * static_cast<float>(s)) / radius);
                slow.at(i, j) *= 1.0f - 0.85f * tilt * g * g;
            }
        }
    }
    Plane density = upsample(slow, kStep, w, h);

    // A dry impression's small gaps.
    if (fading > 0) {
        const Plane speckle = smoothNoise(w, h, std::max(1.5, 0.18 * ppm), pixelKey(plan.key, Effect::Fading, 0));
        const uint64_t grain = pixelKey(plan.key, Effect::Fading, 1).value;
        const float threshold = 0.28f * fading;
        for (int y = 0; y < h; ++y) {
            float* d = density.row(y);
            const float* sp = speckle.row(y);
            for (int x = 0; x < w; ++x) {
                // Mostly clumped noise with a quarter of per-pixel grain, so the gaps have ragged
                // borders.
                const float s = 0.75f * sp[x] + 0.25f * pixelUniform(grain, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                // Gaps open below the threshold and close over the next 0.08: for fading 0.5, from
                // 0.14 to 0.22.
                d[x] *= smoothstep01((s - threshold) * 12.5f);
            }
        }
    }
    // The inside of a stroke gets less ink than its edges.
    if (const float pooling = static_cast<float>(m[index(Effect::Pooling)]); pooling > 0) {
        Plane inside = ink;
        boxBlur(inside, radiusOf(0.2, ppm));
        const float weight = 0.35f * pooling;
        float* d = density.values.data();
        const float* v = inside.values.data();
        // Blurred ink is near 1 deep in a wide stroke and about 0.5 at its edge, so at full
        // pooling the inside loses 35 percent and the edge about 9.
        for (std::size_t i = 0; i < count; ++i) d[i] *= 1.0f - weight * v[i] * v[i];
    }
    {
        float* a = ink.values.data();
        const float* d = density.values.data();
        // Comes after pooling, which has to read the ink as plain coverage without the density in
        // it.
        for (std::size_t i = 0; i < count; ++i) a[i] *= d[i];
    }

    if (second && plan.ghostOpacity > 0) {
        Plane ghost(w, h);
        // The ghost is taken from the finished ink, so it repeats the same gaps and broken edges.
        // resample takes the map from the target back to the source, hence the inverse.
        resample(ink, ghostMotion(plan).inverse(), ghost);
        const auto opacity = static_cast<float>(plan.ghostOpacity);
        float* a = ink.values.data();
        const float* g = ghost.values.data();
        // Two layers each let through their share of light, so the sum never passes 1: 0.8 under a
        // ghost of 0.5 * 0.6 gives 1 - 0.2 * 0.7 = 0.86.
        for (std::size_t i = 0; i < count; ++i) a[i] = 1.0f - (1.0f - a[i]) * (1.0f - opacity * g[i]);
    }

    Plane out(plan.width, plan.height);
    resample(ink, plan.sealToImage.inverse(), out);
    // Blurred after placing, because blurSigma is in output pixels.
    approximateGaussian(out, plan.blurSigma);
    return out;
}

namespace {

// Fibres: short curved strands, mostly darker than the sheet, splatted
// bilinearly into the luminance.
void addFibres(Plane& luminance, const AgingPlan& plan, float amount) {
    Random random(pixelKey(plan.key, Effect::Fibres));
    const double ppm = plan.pixelsPerMm;
    const double areaMm2 = luminance.width * luminance.height / (ppm * ppm);
    // Counted by area in square millimetres, so density does not depend on resolution. 600 by 600
    // pixels at 10 per mm are 3600 mm², giving 216 strands at amount 0.5.
    const int count = static_cast<int>(amount * 0.12 * areaMm2);
    auto splat = [&](double x, double y, float value) {
        // Pixel centres lie at half coordinates. x = 10.75 becomes 10.25, so pixel 10 gets 0.75 of
        // the value and pixel 11 gets 0.25.
        const double fx = std::floor(x - 0.5), fy = std::floor(y - 0.5);
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        const auto tx = static_cast<float>(x - 0.5 - fx), ty = static_cast<float>(y - 0.5 - fy);
        const float weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
        for (int k = 0; k < 4; ++k) {
            const int px = ix + (k & 1), py = iy + (k >> 1);
            // Strands may start near a border and wander out; the parts outside are dropped.
            if (px >= 0 && py >= 0 && px < luminance.width && py < luminance.height) {
                luminance.at(px, py) -= value * weights[k];
            }
        }
    };
    for (int i = 0; i < count; ++i) {
        double x = random.range(0.0, luminance.width);
        double y = random.range(0.0, luminance.height);
        // A direction uniform over the circle: a point drawn in the disc.
        double c, s, r2;
        // Points too near the middle are drawn again as well, since the division by their length
        // below would blow up.
        do {
            c = random.range(-1.0, 1.0);
            s = random.range(-1.0, 1.0);
            r2 = c * c + s * s;
        } while (r2 > 1.0 || r2 < 1e-6);
        const double norm = 1.0 / std::sqrt(r2);
        c *= norm, s *= norm;
        const double length = random.range(0.4, 2.5) * ppm;
        // One strand in four is lighter than the sheet, at half the contrast: its negative value
        // is subtracted by splat.
        const float darkness = static_cast<float>((random.chance(0.75) ? 1.0 : -0.5) * amount * random.range(0.03, 0.09));
        // Steps shorter than a pixel keep the strand free of gaps.
        for (double travelled = 0; travelled < length; travelled += 0.7) {
            splat(x, y, darkness);
            x += 0.7 * c;
            y += 0.7 * s;
            // The strand bends by a small random angle a step, its sine and
            // cosine from their series (|turn| < 0.25: within 1e-9), the
            // direction kept of unit length.
            const double turn = 4.0 * (kPi / 180.0) * random.normal();
            const double t2 = turn * turn;
            const double st = turn * (1.0 - t2 / 6.0 * (1.0 - t2 / 20.0));
            const double ct = 1.0 - t2 / 2.0 * (1.0 - t2 / 12.0);
            const double nc = c * ct - s * st, ns = s * ct + c * st;
            const double unit = 1.0 / std::sqrt(nc * nc + ns * ns);
            c = nc * unit, s = ns * unit;
        }
    }
}

void addCreases(Plane& luminance, const AgingPlan& plan, float amount) {
    Random random(pixelKey(plan.key, Effect::Creases));
    const float width = static_cast<float>(std::max(1.0, 0.3 * plan.pixelsPerMm));
    for (int crease = 0; crease < plan.creases; ++crease) {
        const float px = static_cast<float>(random.range(0.0, luminance.width));
        const float py = static_cast<float>(random.range(0.0, luminance.height));
        // Half a circle covers every crease, as a line has no direction; `side` separately picks
        // which side is shaded.
        const auto [s, c] = sineCosineDegrees(random.range(0.0, 180.0));
        const float nx = static_cast<float>(-s), ny = static_cast<float>(c);
        const float side = static_cast<float>(random.sign());
        for (int y = 0; y < luminance.height; ++y) {
            float* l = luminance.row(y);
            for (int x = 0; x < luminance.width; ++x) {
                // The signed distance from the crease, measured in crease widths.
                const float d = ((x + 0.5f - px) * nx + (y + 0.5f - py) * ny) / width;
                // The fold takes 12 percent of the light at its line, 6 at one width and 1.2 at
                // three.
                const float fold = 0.12f / (1.0f + d * d);
                // A slight step in brightness across the crease: it grows to 4 percent at 12
                // widths and stays there, darker on one side and lighter on the other.
                const float shade = 0.04f * side * std::clamp(d / 12.0f, -1.0f, 1.0f);
                l[x] *= 1.0f - amount * (fold + shade);
            }
        }
    }
}

// Printed lines on the page's own axes, then seen as the page is.
Plane printedPage(const AgingPlan& plan, const PrintedLines& print) {
    // Works backwards from the output's corners to find how much of the page is visible, then
    // prints just that part.
    const Homography imageToPage = plan.pageToImage.inverse();
    const std::vector<Point> corners = {{0, 0},
                                        {static_cast<double>(plan.width), 0},
                                        {static_cast<double>(plan.width), static_cast<double>(plan.height)},
                                        {0, static_cast<double>(plan.height)}};
    const Box box = boundsOf(imageToPage.map(corners));
    // The spare pixels round the box give the resampling neighbours to read at the border.
    const double left = std::floor(box.left) - 1, top = std::floor(box.top) - 1;
    Plane page(static_cast<int>(std::ceil(box.right) - left) + 2, static_cast<int>(std::ceil(box.bottom) - top) + 2);

    Random random(plan.key.derive(kPrintLayout));
    // Needs at least one line, which finishImage checks. Its height must be above zero, because
    // the pitch derived from it is the step of the loop below.
    const int lineHeight = print.lines.front().height;
    const double pitch = lineHeight * random.range(1.5, 2.1);
    const double indent = lineHeight * random.range(0.0, 2.0);
    // Starts up to one pitch above the page, so the top may show a line cut in half.
    for (double y = random.range(-pitch, 0.0); y < page.height; y += pitch) {
        const Plane& line = print.lines[random.below(static_cast<uint32_t>(print.lines.size()))];
        const bool blank = random.chance(0.08);
        const bool ends = random.chance(0.25);
        const double end = ends ? random.range(0.1, 0.9) * page.width : page.width;
        const double start = random.chance(0.15) ? indent : 0.0;
        // A line wider than the page is entered at a random place, so repeats of it need not look
        // alike.
        const int from = line.width > page.width ? static_cast<int>(random.below(static_cast<uint32_t>(line.width - page.width))) : 0;
        // Skipped only after all draws are made, so a blank line does not change the layout of
        // those that follow.
        if (blank) continue;
        const int top = static_cast<int>(std::floor(y));
        for (int ly = 0; ly < line.height; ++ly) {
            const int py = top + ly;
            if (py < 0 || py >= page.height) continue;
            float* out = page.row(py);
            const float* in = line.row(ly);
            for (int px = static_cast<int>(start); px < std::min<double>(end, page.width); ++px) {
                const int lx = from + px;
                if (lx >= line.width) break;
                // The larger coverage wins where lines overlap, so print never exceeds full ink.
                out[px] = std::max(out[px], in[lx]);
            }
        }
    }
    Plane out(plan.width, plan.height);
    // Each output pixel goes back to the page and then into the buffer, whose corner stands at
    // (left, top).
    resample(page, Homography::translation(-left, -top).after(imageToPage), out);
    return out;
}

}  // namespace

// `print` may be null or hold no lines; the sheet then stays unprinted.
RgbImage finishImage(const Plane& opacity, const AgingPlan& plan, uint32_t colour, const PrintedLines* print) {
    const int w = plan.width, h = plan.height;
    const auto& m = plan.magnitude;
    const double ppm = plan.pixelsPerMm;

    // The sheet's tone: off-white, more yellow the more grain.
    const float grain = static_cast<float>(m[index(Effect::Grain)]);
    Random tone(plan.key.derive(kTone));
    const double base = 1.0 - 0.06 * grain * tone.uniform();
    // Braced initialisers run left to right, so green draws before blue. At full grain green loses
    // up to 0.025 and blue up to 0.07 below red; without grain the sheet is pure white.
    const float tint[3] = {static_cast<float>(base), static_cast<float>(base - 0.025 * grain * tone.uniform()),
                           static_cast<float>(base - 0.07 * grain * tone.uniform())};

    Plane luminance(w, h, 1.0f);
    if (grain > 0) {
        // Mottling (coarse, on a grid 4 pixels apart) and clumps of fibre.
        constexpr int kStep = 4;
        const Plane mottle = fractalNoise(coarseSize(w, kStep), coarseSize(h, kStep), 3.0 * ppm / kStep, 3,
                                          pixelKey(plan.key, Effect::Grain, 0));
        Plane tone = mottle;
        for (float& v : tone.values) v = 1.0f - grain * 0.05f * (v - 0.5f);
        // Replaces the whole plane, so it has to come before the fibres and creases that alter it.
        luminance = upsample(tone, kStep, w, h);
        const Plane clumps = smoothNoise(w, h, std::max(1.2, 0.1 * ppm), pixelKey(plan.key, Effect::Grain, 1));
        const float weight = 0.06f * grain;
        float* l = luminance.values.data();
        const float* c = clumps.values.data();
        for (std::size_t i = 0; i < luminance.values.size(); ++i) l[i] -= weight * (c[i] - 0.5f);
    }
    if (const float fibres = static_cast<float>(m[index(Effect::Fibres)]); fibres > 0) addFibres(luminance, plan, fibres);
    if (plan.creases > 0) addCreases(luminance, plan, static_cast<float>(m[index(Effect::Creases)]));

    Plane printed;
    float printDarkness = 0.0f;
    if (const float amount = static_cast<float>(m[index(Effect::Print)]); amount > 0 && print && !print->lines.empty()) {
        printed = printedPage(plan, *print);
        // The print is seen by the same camera, so it gets the same blur as the ink.
        approximateGaussian(printed, plan.blurSigma);
        Random darkness(pixelKey(plan.key, Effect::Print));
        printDarkness = amount * static_cast<float>(darkness.range(0.7, 0.95));
    }

    // Ink is a filter over what lies under it: each channel keeps its share
    // of the seal colour (on aged paper never all of a channel's light, nor
    // none).
    float keep[3];
    for (int c = 0; c < 3; ++c) {
        const float channel = static_cast<float>((colour >> (16 - 8 * c)) & 0xFF) / 255.0f;
        // Holds the share of light that full ink removes, not what it lets through. For 0xC02020
        // red is 0.753, so 0.247 is removed.
        keep[c] = 1.0f - (plan.plain ? channel : std::clamp(channel, 0.06f, 0.96f));
    }
    constexpr float kPrintColour[3] = {0.08f, 0.08f, 0.10f};
    const float noise = static_cast<float>(m[index(Effect::Noise)]) * 6.0f;
    const uint64_t noiseKey = pixelKey(plan.key, Effect::Noise).value;

    RgbImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<std::size_t>(w) * h * 3);
    std::vector<float> paper(static_cast<std::size_t>(w)), value(static_cast<std::size_t>(w) * 3);
    // Zeros, so that without noise the sum below adds nothing.
    std::vector<float> common(static_cast<std::size_t>(w), 0.0f), red(static_cast<std::size_t>(w), 0.0f),
        blue(static_cast<std::size_t>(w), 0.0f);
    const float* channelNoise[3] = {red.data(), common.data(), blue.data()};
    for (int y = 0; y < h; ++y) {
        const float* ink = opacity.row(y);
        const float* lum = luminance.row(y);
        const float* pr = printed.values.empty() ? nullptr : printed.row(y);
        if (noise > 0) {
            // Four 16-bit uniforms from one hash: a triangular luminance
            // noise and a smaller one of red and blue.
            for (int x = 0; x < w; ++x) {
                // The hash depends only on the key and the pixel's position, row in the high half
                // and column in the low, so the order of the loops does not matter.
                const uint64_t bits = mix64(noiseKey + ((static_cast<uint64_t>(y) << 32) | static_cast<uint32_t>(x)) * kGolden);
                const float u0 = static_cast<float>(bits & 0xFFFF), u1 = static_cast<float>((bits >> 16) & 0xFFFF);
                const float u2 = static_cast<float>((bits >> 32) & 0xFFFF), u3 = static_cast<float>(bits >> 48);
                common[x] = noise * ((u0 + u1) * (1.0f / 65536.0f) - 1.0f);
                red[x] = common[x] + noise * 0.5f * (u2 * (1.0f / 65536.0f) - 0.5f);
                blue[x] = common[x] + noise * 0.5f * (u3 * (1.0f / 65536.0f) - 0.5f);
            }
        }
        for (int c = 0; c < 3; ++c) {
            const float t = 255.0f * tint[c];
            if (pr) {
                const float darken = printDarkness * (1.0f - kPrintColour[c]);
                // Full print at darkness 0.8 takes 0.8 * 0.92 = 0.736 of the red light, leaving
                // about a quarter.
                for (int x = 0; x < w; ++x) paper[x] = t * lum[x] * (1.0f - darken * pr[x]);
            } else {
                for (int x = 0; x < w; ++x) paper[x] = t * lum[x];
            }
            const float k = keep[c];
            const float* n = channelNoise[c];
            float* v = value.data() + static_cast<std::size_t>(c) * w;
            // The half is added after clamping, so the later cast rounds to nearest; the largest
            // value, 255.5, still becomes 255.
            for (int x = 0; x < w; ++x) v[x] = clampTo(paper[x] * (1.0f - ink[x] * k) + n[x], 0.0f, 255.0f) + 0.5f;
        }
        uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = static_cast<uint8_t>(value[x]);
            out[3 * x + 1] = static_cast<uint8_t>(value[static_cast<std::size_t>(w) + x]);
            out[3 * x + 2] = static_cast<uint8_t>(value[2 * static_cast<std::size_t>(w) + x]);
        }
    }
    return image;
}

// Returns the plan with the image, since its sealToImage is what maps seal coordinates onto the
// picture.
AgedImage age(const InkPicture& seal, uint32_t colour, double pixelsPerMm, const Strengths& strengths, RandomKey key,
              const PrintedLines* print) {
    AgedImage aged;
    aged.plan = planAging(seal.width, seal.height, pixelsPerMm, strengths, key, inkExtent(seal));
    const Plane opacity = inkOpacity(seal, aged.plan);
    aged.image = finishImage(opacity, aged.plan, colour, print);
    return aged;
}

}  // namespace kelvarion::realism
