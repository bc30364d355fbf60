// The conformance report through the UTF-8 interface: rules found by name
// (the user's own first, then the built-in ones) or read from a file, seal
// images measured against them, and the report handed out as one block the
// caller frees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/seal_context.h"
#include "api/seal_description.h"
#include "conformance/report.h"
#include "kelvarion_seal.h"

struct kelvarion_rule {
    kelvarion::conformance::Rule rule;
};

namespace kelvarion::api {

// The rule a name or path names (see kelvarion_rule_load); throws a Failure.
conformance::Rule loadRule(std::string_view name);

// A rule from a rule file's text; a mistake is a Failure naming `origin`
// and the line.
conformance::Rule parseRuleText(std::string_view text, const std::string& origin);

// Measures top-down ink levels (`stride` bytes a row) at `dpi` against the
// rule; a Failure when the image shows no seal's outline. `faces`, when
// given, says which face drew each text.
kelvarion_rule_report* checkInk(const uint8_t* pixels, uint32_t width, uint32_t height, std::size_t stride,
                           uint32_t dpi, const conformance::Rule& rule, const conformance::FaceLookup& faces = {});

// Renders the request and checks its image, naming each text's face.
kelvarion_rule_report* checkRequest(SealContext& context, const SealRequest& request, const conformance::Rule& rule);

void freeReport(kelvarion_rule_report* report);

}  // namespace kelvarion::api
