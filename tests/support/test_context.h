// A drawing context and emblem list of a test's own, made and freed with it,
// so that a test draws without touching the library's process-wide state.
//
//     test::TestContext context;
//     seal::renderSeal(context.drawing, context.emblems, 1, block, &pixels, &w, &h);
#pragma once

#include "seal/emblem.h"
#include "support/drawing_test_context.h"

namespace kelvarion::test {

struct TestContext : DrawingTestContext {
    ~TestContext() { emblems.release(); }

    seal::EmblemList emblems;
};

}  // namespace kelvarion::test
