// A seal's layout, its layout check and fit as the UTF-8 interface hands
// them out: the seal layer's placements (seal/layout.h) and findings
// (seal/layout_check.h) in image pixels, millimetres and UTF-8.
#pragma once

#include "api/seal_context.h"
#include "api/seal_description.h"
#include "kelvarion_seal.h"

namespace kelvarion::api {

// A new layout (malloc'd, its characters in the same block); throws a
// Failure as a render would, glyphs aside.
kelvarion_layout* makeLayout(const SealContext& context, const SealRequest& request);

// The findings of the layout check (malloc'd, their texts in the same
// block); throws as makeLayout does.
kelvarion_findings* makeFindings(const SealContext& context, const SealRequest& request);

// Fits the arc texts of `seal`, described as `request`, and writes the six
// measurements fit chooses into it; throws BAD_ARGUMENT, nothing written,
// for a seal that is not round.
void fitSeal(const SealContext& context, const SealRequest& request, kelvarion_seal& seal);

}  // namespace kelvarion::api
