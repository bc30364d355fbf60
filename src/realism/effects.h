// The effects of the realism stage and their strengths. A strength is in
// [0, 1]: 0 leaves the effect out, 1 is the most of it that still gives a
// readable seal. For each image the effect's own magnitude is drawn between
// a quarter of its strength and the whole of it; the effects that happen or
// not (a tilted or double impression, a crease, printed lines under the
// seal) happen with a probability of their strength.
//
// This stage makes pictures for data sets and previews: it is built into a
// library of its own that nothing stamping or signing a document links.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarion::realism {

enum class Effect : std::size_t {
    Pressure,     // uneven pressure across the seal
    Fading,       // a fading, dry impression: lighter ink, small gaps
    Pooling,      // ink pooling at the edges of strokes
    Edges,        // rough and broken edges
    Tilt,         // a tilted impression: one side pressed harder than the other
    Double,       // a second, fainter impression slightly beside the first
    Rotation,     // the seal turned on the page (1: any angle)
    Perspective,  // the page photographed at an angle
    Blur,         // defocus and ink spread
    Noise,        // sensor noise
    Grain,        // the paper's grain and tone
    Fibres,       // fibres in the paper
    Creases,      // folds across the page
    Print,        // printed text lines under the seal
};

inline constexpr std::size_t kEffectCount = 14;

struct EffectInfo {
    Effect effect;
    const char* name;      // as the command and the labels write it
    double standard;       // the strength of `kelvarion dataset` when none is given
    const char* summary;
};

// Every effect, in the order of the enumeration.
inline constexpr std::array<EffectInfo, kEffectCount> kEffects = {{
    {Effect::Pressure, "pressure", 0.5, "uneven pressure across the seal"},
    {Effect::Fading, "fading", 0.4, "lighter ink and small gaps of a dry impression"},
    {Effect::Pooling, "pooling", 0.4, "ink pooling at the edges of strokes"},
    {Effect::Edges, "edges", 0.5, "rough and broken edges"},
    {Effect::Tilt, "tilt", 0.25, "a tilted impression, one side fainter"},
    {Effect::Double, "double", 0.1, "a second, fainter impression beside the first"},
    {Effect::Rotation, "rotation", 0.15, "the seal turned on the page (1: any angle)"},
    {Effect::Perspective, "perspective", 0.3, "the page photographed at an angle"},
    {Effect::Blur, "blur", 0.3, "defocus and ink spread"},
    {Effect::Noise, "noise", 0.3, "sensor noise"},
    {Effect::Grain, "grain", 0.5, "the paper's grain and tone"},
    {Effect::Fibres, "fibres", 0.4, "fibres in the paper"},
    {Effect::Creases, "creases", 0.2, "folds across the page"},
    {Effect::Print, "print", 0.5, "printed text lines under the seal"},
}};

class Strengths {
  public:
    // Every effect at 0: the seal as drawn, on white.
    static Strengths none() { return Strengths(); }
    // Every effect at its standard strength.
    static Strengths standard();

    double operator[](Effect effect) const { return values_[static_cast<std::size_t>(effect)]; }
    // Sets a strength; false (and no change) for one outside [0, 1] or NaN.
    bool set(Effect effect, double strength);
    bool any() const;

  private:
    std::array<double, kEffectCount> values_{};
};

std::optional<Effect> effectNamed(std::string_view name);

// Reads "name=value" into `strengths`; returns "" or what is wrong with it
// ("unknown effect 'x'; the effects are pressure, fading, ...", "strength of
// blur: 1.5; it is between 0 and 1").
std::string setStrength(Strengths& strengths, std::string_view assignment);

}  // namespace kelvarion::realism
