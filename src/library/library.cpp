#include "library/library.h"

#include "base/floating_point_scope.h"
#include "drawing/gdi.h"

namespace kelvarion::library {

constinit LibraryState g_library{};
constinit Mutex g_exportLock;

int processNotification(uint32_t reason) {
    // The loader calls in on the host's thread, in the host's state.
    const FloatingPointScope scope;
    switch (reason) {
        case kProcessAttach:
            // A second attach without a detach starts from a fresh context
            // rather than losing the first one.
            api::freeSealContext(g_library);
            store::buildStorePath(g_library.storePath);
            return api::createSealContext(g_library) ? 1 : 0;
        case kProcessDetach:
            api::freeSealContext(g_library);
            gdi::releaseCaches();
            return 1;
        default:
            return 0;
    }
}

#if !defined(_WIN32)
namespace {

__attribute__((constructor)) void onLoad() { processNotification(kProcessAttach); }
__attribute__((destructor)) void onUnload() { processNotification(kProcessDetach); }

}  // namespace
#endif

}  // namespace kelvarion::library
