// Checks that a GoogleTest program built for 32-bit Windows runs: the
// runtime (threads, exceptions, SSE2 doubles) and one Windows call.
#include <windows.h>

#include <cmath>
#include <future>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

TEST(Probe, ThreadsOfTheCppRuntimeWork) {
    auto result = std::async(std::launch::async, [] { return 6 * 7; });
    EXPECT_EQ(result.get(), 42);
}

TEST(Probe, ExceptionsUnwind) {
    EXPECT_THROW(throw std::runtime_error("x"), std::runtime_error);
}

TEST(Probe, DoublesAreSse2) {
    // 1.4 mm at 254 dpi is 14 pixels in double precision; x87's extended
    // intermediate rounds the product below 14.
    volatile double mm = 1.4, dpi = 254.0;
    EXPECT_EQ(static_cast<int>(mm * dpi / 25.4), 14);
}

TEST(Probe, WindowsCallsWork) {
    char path[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(path, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path, n).substr(1), ":\\windows");
}
