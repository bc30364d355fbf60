// A vector DC is found while it lives and never once it is deleted, on the
// thread that found it last as on any other.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "vector/vector_dc.h"

namespace kelvarion::vector {
namespace {

TEST(VectorDc, IsFoundWhileItLivesAndNotOnceDeleted) {
    void* kept = createDc(10, 10, nullptr, nullptr, nullptr);
    void* dropped = createDc(10, 10, nullptr, nullptr, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    // Found twice in a row by this thread and by another, which asks again
    // once it is deleted.
    EXPECT_TRUE(setPixel(dropped, 1, 1, Paint::Ink));
    EXPECT_TRUE(owns(dropped));
    std::promise<bool> foundBefore;
    std::promise<void> deleted;
    std::future<bool> foundAfter = std::async(std::launch::async, [&, wait = deleted.get_future()] {
        foundBefore.set_value(owns(dropped) && owns(dropped));
        wait.wait();
        return owns(dropped);
    });
    EXPECT_TRUE(foundBefore.get_future().get());
    EXPECT_TRUE(deleteDc(dropped));
    deleted.set_value();
    EXPECT_FALSE(foundAfter.get());

    EXPECT_FALSE(owns(dropped));
    EXPECT_FALSE(setPixel(dropped, 1, 1, Paint::Ink));
    EXPECT_EQ(state(dropped), nullptr);
    EXPECT_FALSE(deleteDc(dropped));

    EXPECT_TRUE(owns(kept));
    EXPECT_TRUE(deleteDc(kept));
    EXPECT_FALSE(owns(kept));
}

}  // namespace
}  // namespace kelvarion::vector
