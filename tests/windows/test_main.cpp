// The Windows test programs' main. The tests call the library's C++ code in
// the program itself, so no loader calls DllMain: main makes the same
// attach before the run and the same detach after it. A program started by
// a test to run a child body (support/child_process.h) runs only that.
//
// Before the program ends, main waits until every thread of the process has
// finished starting. Wine 8.0 (32-bit) kills the process with SIGSEGV when
// it exits while one of its threads is still being set up: the thread,
// still inside Wine's own start-up, takes the exit's signal and faults in
// Wine's signal handling (pthread_getspecific under NtCurrentTeb); under
// fifteen programs at once a program that starts a thread and returns
// from main at once dies so about once in sixty runs, one that waits for
// its thread to start never did in 3000. GoogleTest starts such a thread at
// the end of many runs: on Windows its thread-local values
// (gtest-port.cc's ThreadLocalRegistryImpl) start a watcher thread for each
// thread that first uses one, which SCOPED_TRACE does, and the watcher was
// still starting when the test's last line returned. Real Windows ends a
// process with starting threads cleanly; the wait costs nothing there.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>

#include "library/library.h"
#include "support/child_process.h"

namespace {

// The threads that have finished starting: a thread's TLS callbacks run
// once the system has set it up, before its own code.
std::atomic<long> g_startedThreads{1};  // the main thread

void NTAPI onThreadNotification(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) g_startedThreads.fetch_add(1);
    if (reason == DLL_THREAD_DETACH) g_startedThreads.fetch_sub(1);
}

// In the section of the image's TLS callbacks (the C runtime's tlssup
// brackets it with .CRT$XLA and .CRT$XLZ).
extern "C" __attribute__((section(".CRT$XLK"), used))
const PIMAGE_TLS_CALLBACK kelvarionThreadNotification = onThreadNotification;

// The threads of this process the system lists, starting ones included;
// -1 when it gives no list.
long threadsOfProcess() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD process = ::GetCurrentProcessId();
    long count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process) ++count;
    }
    ::CloseHandle(snapshot);
    return count;
}

// Waits, at most two seconds, until no thread of the process is starting
// (or ending: a thread that has left its detach is listed until it is
// gone).
void waitForStartingThreads() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const long listed = threadsOfProcess();
        if (listed < 0 || listed <= g_startedThreads.load()) return;
        ::Sleep(10);
    }
}

}  // namespace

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
    waitForStartingThreads();
    return result;
}
