#include "library/library.h"

#include "drawing/gdi.h"

namespace kelvarion::library {

constinit LibraryState g_library{};

int processNotification(uint32_t reason) {
    switch (reason) {
        case kProcessAttach:
            // A second attach without a detach starts from a fresh context
            // rather than losing the first one.
            ink::freeDrawingContext(g_library.context);
            store::buildStorePath(g_library.storePath);
            g_library.handwriting = {};
            return ink::createDrawingContext(g_library.context) ? 1 : 0;
        case kProcessDetach:
            ink::freeDrawingContext(g_library.context);
            g_library.emblems.release();
            g_library.handwriting = {};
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
