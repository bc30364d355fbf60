// A mutex that needs no threads runtime. Kelvarion.dll is linked with
// MinGW-w64's win32 thread model, whose C++ runtime has no std::mutex and
// which brings no POSIX-threads library (and none of the functions such a
// library imports, SuspendThread or SetSystemTime among them); there the
// mutex is a slim reader/writer lock of Windows itself. Elsewhere it is
// std::mutex. Either is ready when constant-initialised, before any
// constructor runs, so a global one may be taken from DllMain.
//
//     constinit Mutex g_mutex;
//     const MutexLock lock(g_mutex);
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace kelvarion {

class Mutex {
public:
    constexpr Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

#if defined(_WIN32)
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
#else
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
#endif
};

class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

}  // namespace kelvarion
