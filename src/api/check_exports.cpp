// The UTF-8 interface's conformance report: rules and checks.
#include <cstring>
#include <memory>
#include <vector>

#include "api/check.h"
#include "api/exports.h"

using namespace kelvarion;

extern "C" {

KELVARION_SEAL_API kelvarion_status kelvarion_rule_load(kelvarion_context* context, const char* name,
                                                       kelvarion_rule** rule) noexcept {
    // Errors inside the lambda are thrown as Failures, while the exported function is noexcept, so
    // all the work that can throw belongs inside guarded.
    return api::guarded(context, [&] {
        api::requireOutput(rule, "rule");
        if (name == nullptr) api::badArgument("name", "null");
        // The unique_ptr owns the rule until the last step hands it to the caller, who gives it
        // back through kelvarion_rule_free.
        auto made = std::make_unique<kelvarion_rule>(kelvarion_rule{api::loadRule(name)});
        *rule = made.release();
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_rule_parse(kelvarion_context* context, const char* text, size_t size,
                                                        kelvarion_rule** rule) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(rule, "rule");
        // Null is accepted with size 0 and stands for an empty text. The size alone bounds the
        // text, so it needs no terminating zero.
        if (text == nullptr && size != 0) api::badArgument("text", "null");
        const std::string_view bytes(text == nullptr ? "" : text, size);
        auto made = std::make_unique<kelvarion_rule>(kelvarion_rule{api::parseRuleText(bytes, "the rule")});
        *rule = made.release();
    });
}

// The returned string belongs to the rule and is valid until the rule is freed; a null rule gives
// an empty string, not null. The title and source behave alike.
KELVARION_SEAL_API const char* kelvarion_rule_name(const kelvarion_rule* rule) noexcept {
    return rule == nullptr ? "" : rule->rule.name.c_str();
}

KELVARION_SEAL_API const char* kelvarion_rule_title(const kelvarion_rule* rule) noexcept {
    return rule == nullptr ? "" : rule->rule.title.c_str();
}

KELVARION_SEAL_API const char* kelvarion_rule_source(const kelvarion_rule* rule) noexcept {
    return rule == nullptr ? "" : rule->rule.source.c_str();
}

// Null is accepted, since deleting a null pointer does nothing.
KELVARION_SEAL_API void kelvarion_rule_free(kelvarion_rule* rule) noexcept { delete rule; }

KELVARION_SEAL_API size_t kelvarion_rule_count(void) noexcept { return conformance::builtinRules().size(); }

// An index at or past kelvarion_rule_count gives null, so a caller can also walk the names until
// null comes back.
KELVARION_SEAL_API const char* kelvarion_rule_name_at(size_t index) noexcept {
    const auto rules = conformance::builtinRules();
    return index < rules.size() ? rules[index].name : nullptr;
}

KELVARION_SEAL_API kelvarion_status kelvarion_rule_check_image(kelvarion_context* context, const kelvarion_image* image,
                                                         const kelvarion_rule* rule,
                                                         kelvarion_rule_report** report) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(report, "report");
        if (image == nullptr) api::badArgument("image", "null");
        if (rule == nullptr) api::badArgument("rule", "null");
        if (image->pixels == nullptr) api::badArgument("image", "no pixels");
        // The measurements are in millimetres, which pixels give only together with a resolution.
        if (image->dpi == 0) api::badArgument("image", "0 dpi: the check needs the image's resolution");
        const bool rgba = image->format == KELVARION_FORMAT_RGBA;
        if (!rgba && image->format != KELVARION_FORMAT_INK) {
            api::badArgument("image", std::to_string(image->format) + " is not an image format");
        }
        // A row 100 pixels wide takes at least 400 bytes as RGBA and 100 as ink. A longer stride
        // is accepted as padding.
        const std::size_t row = static_cast<std::size_t>(image->width) * (rgba ? 4 : 1);
        if (image->stride < row) api::badArgument("image", "its stride is shorter than a row of pixels");
        // Ink levels are measured in place with the caller's stride; only RGBA needs a converted
        // copy.
        if (!rgba) {
            *report = api::checkInk(image->pixels, image->width, image->height, image->stride, image->dpi, rule->rule);
            return;
        }
        // RGBA: the alpha is the ink.
        std::vector<uint8_t> ink(static_cast<std::size_t>(image->width) * image->height);
        for (uint32_t y = 0; y < image->height; ++y) {
            const uint8_t* source = image->pixels + static_cast<std::size_t>(y) * image->stride;
            // Byte 3 of a pixel is its alpha, and the copy has no padding, so its stride is the
            // width. With width 100 and stride 400, pixel x=2, y=1 is read from byte 411 and
            // stored at index 102.
            for (uint32_t x = 0; x < image->width; ++x) ink[static_cast<std::size_t>(y) * image->width + x] = source[4 * x + 3];
        }
        *report = api::checkInk(ink.data(), image->width, image->height, image->width, image->dpi, rule->rule);
    });
}

// Unlike the image check, this one draws the seal with the context first and so can also report
// the face behind each text.
KELVARION_SEAL_API kelvarion_status kelvarion_rule_check_seal(kelvarion_context* context, const kelvarion_seal* seal,
                                                        const kelvarion_rule* rule,
                                                        kelvarion_rule_report** report) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(report, "report");
        if (rule == nullptr) api::badArgument("rule", "null");
        const api::SealRequest request = api::describeSeal(seal);
        *report = api::checkRequest(context->seal, request, rule->rule);
    });
}

// The report's strings and arrays live in the same block and go with it, so pointers taken from
// the report must not be used afterwards. Null is accepted.
KELVARION_SEAL_API void kelvarion_rule_report_free(kelvarion_rule_report* report) noexcept { api::freeReport(report); }

}  // extern "C"
