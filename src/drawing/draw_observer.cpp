/*
 * Keeps the one installed observer and a failure countdown for each drawing operation, both global
 * to the process. The observing flag follows setDrawObserver and is true only while a callable
 * observer is installed.
 */
#include "drawing/draw_observer.h"

#include <algorithm>
#include <array>

namespace kelvarion::gdi {
namespace {

DrawObserver* g_observer = nullptr;

// Countdown per operation: 0 is disarmed, n > 0 fails the n-th call from now.
std::array<int, kOperationCount> g_failAfter{};

}  // namespace

namespace detail {

bool observing = false;

void report(const DrawCall& call) {
    if (g_observer != nullptr && *g_observer) (*g_observer)(call);
}

bool shouldFail(Operation operation) {
    int& countdown = g_failAfter[static_cast<std::size_t>(operation)];
    if (countdown == 0) return false;
    // A skip of 2 stores 3: two calls pass, the third reaches 0 and fails, and the countdown is
    // then disarmed.
    return --countdown == 0;
}

}  // namespace detail

void setDrawObserver(DrawObserver observer) {
    delete g_observer;
    g_observer = nullptr;
    detail::observing = static_cast<bool>(observer);
    if (detail::observing) g_observer = new DrawObserver(std::move(observer));
}

FailuresPaused::FailuresPaused() {
    std::copy(g_failAfter.begin(), g_failAfter.end(), saved_);
    g_failAfter.fill(0);
}

// Puts back the saved countdowns, overwriting any armed during the pause.
FailuresPaused::~FailuresPaused() { std::copy(saved_, saved_ + kOperationCount, g_failAfter.begin()); }

void failOperation(Operation operation, int skip) {
    if (skip < 0) {
        g_failAfter.fill(0);
        return;
    }
    g_failAfter[static_cast<std::size_t>(operation)] = skip + 1;
}

}  // namespace kelvarion::gdi
