// A drawing context and emblem list of a test's own, made and freed with it,
// so that a test draws without touching the library's process-wide state.
//
//     test::TestContext context;
//     seal::renderSeal(context.drawing, context.emblems, 1, block, &pixels, &w, &h);
#pragma once

#include "drawing/draw_observer.h"
#include "ink/drawing_context.h"
#include "seal/emblem.h"

namespace kelvarion::test {

struct TestContext {
    // Made with any failures a test has armed left for what follows.
    TestContext() {
        const gdi::FailuresPaused paused;
        ready = ink::createDrawingContext(drawing);
    }
    ~TestContext() {
        ink::freeDrawingContext(drawing);
        emblems.release();
    }
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    ink::DrawingContext drawing;
    seal::EmblemList emblems;
    bool ready = false;
};

}  // namespace kelvarion::test
