// Windows only: a test runs a body in another process of this very test
// program, as two hosts would use the library at once. A body is registered
// by name at start-up; the test program's main runs it in place of the
// tests when the program is started for it, and its result is the exit
// code of that process. (On Linux, tests fork.)
//
//     KELVARION_CHILD(saveNames) { return save(arguments.at(0)) ? 0 : 1; }
//     test::ChildProcess child("saveNames", {"first"});
//     EXPECT_EQ(child.wait(), 0);
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvarion::test {

using ChildArguments = std::vector<std::string>;
using ChildBody = int (*)(const ChildArguments& arguments);

// Registers `body` under `name`; returns true, for use in a static initialiser.
bool registerChild(const char* name, ChildBody body);

#define KELVARION_CHILD(name)                                                           \
    int name##Child(const ::kelvarion::test::ChildArguments& arguments);                \
    [[maybe_unused]] const bool name##Registered = ::kelvarion::test::registerChild(#name, &name##Child); \
    int name##Child([[maybe_unused]] const ::kelvarion::test::ChildArguments& arguments)

// The test program started again (CreateProcess) to run child `name`.
class ChildProcess {
public:
    ChildProcess(const char* name, const ChildArguments& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process_ != nullptr; }
    // Waits for it to end: its exit code, or -1 when it never started or
    // did not end within `milliseconds`.
    int wait(DWORD milliseconds = 120000);

private:
    HANDLE process_ = nullptr;
};

// For main: when the command line asks for a child, runs it and gives its
// result; otherwise nothing.
std::optional<int> runChildIfAsked(int argc, char** argv);

}  // namespace kelvarion::test

#endif
