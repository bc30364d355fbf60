#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kelvarion.h"
#include "support/scratch_store.h"

namespace kelvarion::library {
namespace {

// Threads that call the exports at once (which the exports' contract leaves
// to the host to avoid): each call runs whole under the exports' lock, so
// each one succeeds and none draws into a canvas another call is replacing.
// Without the lock the thread sanitizer build reports the races on the
// process-wide canvas, and the others crash now and then.
TEST(ExportLock, ThreadsCallingTheExportsAtOnceEachGetWholeCalls) {
    test::ScratchStore scratch;
    ASSERT_TRUE(scratch.ready());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 25; ++i) {
                const int k = 7 * t + i;
                uint8_t* pixels = nullptr;
                int32_t width = 0, height = 0;
                if (MakeSeal(1, "\xcb\xce\xcc\xe5", "\xd0\xc7\xba\xd3\xbf\xc6\xbc\xbc", nullptr, "110108", 40, 40,
                             1.2, 5.4, 6, 0.9, 200 + k % 40, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9,
                             72, 0, 0xFF, 96 + k % 50, &pixels, &width, &height) == nullptr) {
                    ++failures;
                }
                if (PrepareWrite(&pixels, 150 + k % 50, 120, 0xFF) != 1 ||
                    AddLine(&pixels, 0, k % 120, 149, 119 - k % 120, 1 + k % 5) == nullptr) {
                    ++failures;
                }
                const char name[] = {static_cast<char>('a' + t), '\0'};
                if (i == 0 && SaveToTemplate(1, name, "", "", "", "", 40, 40, 1.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0xFF, 96, nullptr, 0, 0) != 1) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace kelvarion::library
