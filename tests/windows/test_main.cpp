// The Windows test programs' main. The tests call the library's C++ code in
// the program itself, so no loader calls DllMain: main makes the same
// attach before the run and the same detach after it. A program started by
// a test to run a child body (support/child_process.h) runs only that.
#include <gtest/gtest.h>

#include "library/library.h"
#include "support/child_process.h"

int main(int argc, char** argv) {
    using kelvarion::library::processNotification;
    processNotification(kelvarion::library::kProcessAttach);
    int result = 0;
    if (const std::optional<int> child = kelvarion::test::runChildIfAsked(argc, argv)) {
        result = *child;
    } else {
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    processNotification(kelvarion::library::kProcessDetach);
    return result;
}
