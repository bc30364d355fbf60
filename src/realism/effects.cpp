/*
 * Keeps one strength per effect and changes them from text of the form name=value. The kEffects
 * table supplies the names and standard values; setStrength looks the effect up by name, parses
 * the number and leaves the range check to Strengths::set. An assignment that fails leaves the
 * strengths as they were.
 */
#include "realism/effects.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kelvarion::realism {

Strengths Strengths::standard() {
    Strengths strengths;
    for (const EffectInfo& info : kEffects) strengths.values_[static_cast<std::size_t>(info.effect)] = info.standard;
    return strengths;
}

bool Strengths::set(Effect effect, double strength) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(strength >= 0.0 && strength <= 1.0)) return false;
    values_[static_cast<std::size_t>(effect)] = strength;
    return true;
}

bool Strengths::any() const {
    for (double v : values_) {
        if (v > 0.0) return true;
    }
    return false;
}

std::optional<Effect> effectNamed(std::string_view name) {
    for (const EffectInfo& info : kEffects) {
        if (name == info.name) return info.effect;
    }
    return std::nullopt;
}

std::string setStrength(Strengths& strengths, std::string_view assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string_view::npos) {
        return "strength '" + std::string(assignment) + "': write it as EFFECT=VALUE, such as blur=0.5";
    }
    const std::string_view name = assignment.substr(0, equals);
    const std::string text(assignment.substr(equals + 1));
    const std::optional<Effect> effect = effectNamed(name);
    if (!effect) {
        std::string known;
        for (const EffectInfo& info : kEffects) known += (known.empty() ? "" : ", ") + std::string(info.name);
        return "unknown effect '" + std::string(name) + "'; the effects are " + known;
    }
    // from_chars reads the same digits whatever the locale.
    double value = NAN;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number: "0.5x" stops early and an empty value does not parse.
    // "1.5" and "nan" do parse and are refused by set, which runs last.
    if (error != std::errc() || end != text.data() + text.size() || !strengths.set(*effect, value)) {
        return "strength of " + std::string(name) + ": " + text + "; it is a number from 0 to 1";
    }
    return "";
}

}  // namespace kelvarion::realism
