// Child processes for tests that need a process of their own: one that dies
// in the middle of something, one that holds a lock and never lets go, one
// whose limits (descriptors, file size) are lowered.
//
//     const int status = test::runInChild([] { return save("a") == 0 ? 0 : 1; });
//     test::Child holder([] { hold(); });   // killed when `holder` goes
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace kelvarion::test {

// Runs `body` in a forked child and returns its exit status (its result),
// or 128 + the signal that ended it.
inline int runInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(body());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// A child running `body`, killed (SIGKILL) and reaped when the object goes.
class Child {
public:
    explicit Child(const std::function<void()>& body) {
        pid_ = ::fork();
        if (pid_ == 0) {
            body();
            ::_exit(0);
        }
    }
    ~Child() { kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Kills the child and waits for it; returns its wait status.
    int kill() {
        if (pid_ <= 0) return 0;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

// A one-way signal from a child to its parent: the child writes a byte when
// it is ready (holds its lock, say), the parent waits for it.
class ReadySignal {
public:
    ReadySignal() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~ReadySignal() {
        for (int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    ReadySignal(const ReadySignal&) = delete;
    ReadySignal& operator=(const ReadySignal&) = delete;

    void notify() {
        const char byte = 1;
        static_cast<void>(::write(fds_[1], &byte, 1));
    }
    // True once the child notified; false if it ended without doing so.
    bool wait() {
        ::close(fds_[1]);
        fds_[1] = -1;
        char byte = 0;
        return ::read(fds_[0], &byte, 1) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Lowers a resource limit of this process (meant for a child).
inline bool lowerLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    return ::setrlimit(resource, &limit) == 0;
}

}  // namespace kelvarion::test
