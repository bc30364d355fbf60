// The guard around every export of the library: whatever the body throws,
// an allocation failure included, becomes the export's failure value, so no
// exception ever reaches a host. Bodies compute everything they hand out
// before writing any output, so a failure leaves the outputs untouched. The
// body runs in the library's floating-point state, and the host's is back
// when the export returns (base/floating_point_scope.h).
//
//     extern "C" int32_t PrepareWrite(...) noexcept {
//         return guardedCall(0, [&] { return prepareWrite(...) ? 1 : 0; });
//     }
#pragma once

#include <type_traits>
#include <utility>

#include "base/floating_point_scope.h"

namespace kelvarion {

template <typename Result, typename Body>
Result guardedCall(Result failure, Body&& body) noexcept {
    const FloatingPointScope scope;
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// For an export without a result.
template <typename Body>
void guardedCall(Body&& body) noexcept {
    const FloatingPointScope scope;
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace kelvarion
