// The UTF-8 interface's layout of a seal, its layout check and fit.
#include <cstdlib>

#include "api/exports.h"
#include "api/layout.h"

using namespace kelvarion;

extern "C" {

// As the function is noexcept, an exception that got past guarded would end the process, so work
// that can throw belongs inside the lambda.
KELVARION_SEAL_API kelvarion_status kelvarion_seal_layout(kelvarion_context* context, const kelvarion_seal* seal,
                                                         kelvarion_layout** layout) noexcept {
    return api::guarded(context, [&] {
        // Checked before the layout is made, so that a refused output pointer leaves no malloc'd
        // block without an owner.
        api::requireOutput(layout, "layout");
        *layout = api::makeLayout(context->seal, api::describeSeal(seal));
    });
}

// One free is enough, as the characters share the layout's block; std::free does nothing with
// null.
KELVARION_SEAL_API void kelvarion_layout_free(kelvarion_layout* layout) noexcept { std::free(layout); }

KELVARION_SEAL_API kelvarion_status kelvarion_seal_check(kelvarion_context* context, const kelvarion_seal* seal,
                                                        kelvarion_findings** findings) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(findings, "findings");
        *findings = api::makeFindings(context->seal, api::describeSeal(seal));
    });
}

KELVARION_SEAL_API void kelvarion_findings_free(kelvarion_findings* findings) noexcept { std::free(findings); }

KELVARION_SEAL_API kelvarion_status kelvarion_seal_fit(kelvarion_context* context, kelvarion_seal* seal) noexcept {
    return api::guarded(context, [&] {
        const api::SealRequest request = api::describeSeal(seal);  // a null seal throws here
        // The seal is both input and output, so its description is taken before fit writes into
        // it.
        api::fitSeal(context->seal, request, *seal);
    });
}

}  // extern "C"
