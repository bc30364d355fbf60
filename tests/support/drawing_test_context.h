// A drawing context of a test's own, made and freed with it, so that a test
// draws without touching the library's process-wide state (test_context.h
// adds an emblem list for the shapes).
#pragma once

#include "drawing/draw_observer.h"
#include "ink/drawing_context.h"

namespace kelvarion::test {

struct DrawingTestContext {
    // Made with any failures a test has armed left for what follows.
    DrawingTestContext() {
        const gdi::FailuresPaused paused;
        ready = ink::createDrawingContext(drawing);
    }
    ~DrawingTestContext() { ink::freeDrawingContext(drawing); }
    DrawingTestContext(const DrawingTestContext&) = delete;
    DrawingTestContext& operator=(const DrawingTestContext&) = delete;

    ink::DrawingContext drawing;
    bool ready = false;
};

}  // namespace kelvarion::test
