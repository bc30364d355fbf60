#include "conformance/character_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>

namespace kelvarion::conformance {

std::vector<Cell> equalStepCells(const std::vector<double>& profile, double height) {
    std::size_t first = 0;
    while (first < profile.size() && profile[first] <= 0) ++first;
    if (first == profile.size()) return {};
    std::size_t last = profile.size();
    while (profile[last - 1] <= 0) --last;
    const double a = static_cast<double>(first);
    const double span = static_cast<double>(last - first);
    height = std::max(height, 1.0);

    std::vector<double> prefix(profile.size() + 1, 0);
    for (std::size_t i = 0; i < profile.size(); ++i) prefix[i + 1] = prefix[i] + profile[i];
    const double total = prefix.back();
    // The ink within a bin of x either way.
    const auto inkNear = [&](double x) {
        const auto lo = static_cast<std::ptrdiff_t>(std::floor(x - 1));
        const auto hi = static_cast<std::ptrdiff_t>(std::ceil(x + 1));
        const auto clamp = [&](std::ptrdiff_t i) {
            return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(profile.size())));
        };
        return prefix[clamp(hi)] - prefix[clamp(lo)];
    };

    // The ink in [from, to), in whole bins.
    const auto inkBetween = [&](double from, double to) {
        const auto clampBin = [&](double x) {
            return static_cast<std::size_t>(std::clamp(std::floor(x + 0.5), 0.0, static_cast<double>(profile.size())));
        };
        const std::size_t lo = clampBin(from), hi = clampBin(to);
        return hi > lo ? prefix[hi] - prefix[lo] : 0.0;
    };

    // The nearest bins with ink at or after, and at or before, each bin:
    // a cell's ink reaches from the first to the last of them in it.
    const std::size_t bins = profile.size();
    std::vector<std::size_t> nextInk(bins + 1, bins), previousInk(bins + 1, bins);
    for (std::size_t i = bins; i-- > 0;) nextInk[i] = profile[i] > 0 ? i : nextInk[i + 1];
    for (std::size_t i = 0; i < bins; ++i) previousInk[i + 1] = profile[i] > 0 ? i : previousInk[i];
    const auto inkWidth = [&](double from, double to) {
        const auto lo = static_cast<std::size_t>(std::clamp(std::ceil(from - 0.5), 0.0, static_cast<double>(bins)));
        const auto hi = static_cast<std::size_t>(std::clamp(std::floor(to + 0.5), 0.0, static_cast<double>(bins)));
        if (lo >= hi) return 0.0;
        const std::size_t first = nextInk[lo];
        const std::size_t last = previousInk[hi];
        if (first >= hi || last == bins || last < first) return 0.0;
        return static_cast<double>(last + 1 - first);
    };

    const double widest = std::min(1.6 * height, span);
    const double narrowest = std::min(0.3 * height, widest);
    const double widthStep = std::max(1.0, height / 50);
    const auto most = static_cast<std::size_t>(std::min(400.0, std::ceil(span / (0.25 * height)) + 1));
    struct Fit {
        std::size_t n = 0;
        double width = 0;
        double step = 0;
        double cost = std::numeric_limits<double>::infinity();
    };
    std::vector<Fit> best(most + 1);
    if (span <= widest) best[1] = {1, span, span, 0};
    for (std::size_t n = 2; n <= most; ++n) {
        for (double w = narrowest; w <= widest + 1e-9; w += widthStep) {
            const double s = (span - w) / static_cast<double>(n - 1);
            if (s < 0.4 * height || w > 1.5 * s) continue;
            // Each step holds one character: some ink, no wider than a
            // character can be, and (nearly) all of it within the
            // character's width about the step's middle.
            bool fits = true;
            double outside = 0;
            for (std::size_t k = 0; k < n && fits; ++k) {
                const double middle = a + w / 2 + static_cast<double>(k) * s;
                const double reach = inkWidth(middle - s / 2, middle + s / 2);
                fits = reach > 0 && reach <= widest;
                outside += inkBetween(middle - s / 2, middle + s / 2) -
                           inkBetween(std::max(middle - s / 2, middle - w / 2 - 1), std::min(middle + s / 2, middle + w / 2 + 1));
            }
            if (!fits || outside > 0.03 * total) continue;
            double cost = 0;
            for (std::size_t k = 0; k + 1 < n && cost < best[n].cost; ++k) {
                cost += inkNear(a + w / 2 + (static_cast<double>(k) + 0.5) * s);
            }
            if (cost < best[n].cost) best[n] = {n, w, s, cost};
        }
    }
    // A fit's ink at its steps' borders, against the ink a border would
    // meet if it fell anywhere: near 0 between characters, near 1 or more
    // through them.
    const double density = total / span * 2;
    const auto borderInk = [&](const Fit& fit) { return fit.n < 2 ? 0.0 : fit.cost / static_cast<double>(fit.n - 1) / density; };
    double lowest = std::numeric_limits<double>::infinity();
    for (const Fit& fit : best) {
        if (fit.n > 0 && std::isfinite(fit.cost)) lowest = std::min(lowest, borderInk(fit));
    }
    if (!std::isfinite(lowest)) return {{a, a + span}};
    // The most characters whose borders fall between characters as well
    // as the best: two narrow characters side by side fit one step too,
    // but hardly every character of a text splits at its middle without
    // ink there.
    const Fit* chosen = nullptr;
    for (const Fit& fit : best) {
        if (fit.n > 0 && std::isfinite(fit.cost) && borderInk(fit) <= 1.25 * lowest + 0.1) chosen = &fit;
    }
    if (std::getenv("CELLS_DEBUG")) { for (const Fit& f : best) if (f.n && std::isfinite(f.cost)) std::printf("n=%zu w=%.1f s=%.1f ink=%.3f h=%.1f\n", f.n, f.width, f.step, borderInk(f), height); }
    std::vector<Cell> cells;
    for (std::size_t k = 0; k < chosen->n; ++k) {
        const double middle = a + chosen->width / 2 + static_cast<double>(k) * chosen->step;
        cells.emplace_back(std::max(a, middle - chosen->step / 2), std::min(a + span, middle + chosen->step / 2));
    }
    if (chosen->n == 1) cells = {{a, a + span}};
    return cells;
}

std::vector<Cell> pieceCells(const std::vector<double>& profile) {
    std::vector<Cell> cells;
    std::size_t i = 0;
    while (i < profile.size()) {
        while (i < profile.size() && profile[i] <= 0) ++i;
        if (i == profile.size()) break;
        const std::size_t start = i;
        while (i < profile.size() && profile[i] > 0) ++i;
        cells.emplace_back(static_cast<double>(start), static_cast<double>(i));
    }
    return cells;
}

}  // namespace kelvarion::conformance
