// The child processes of support/child_process.h: the program's own path,
// started with "--kelvarion-child NAME ARGUMENTS...", each argument quoted
// as the C runtime's command-line parser reads it back.
#include "support/child_process.h"

#include <cstring>
#include <map>

namespace kelvarion::test {
namespace {

constexpr const char* kChildFlag = "--kelvarion-child";

std::map<std::string, ChildBody>& children() {
    static std::map<std::string, ChildBody> registered;
    return registered;
}

// One argument between double quotes: a quote is escaped, and so are the
// backslashes that come right before a quote or the closing one.
std::string quoted(const std::string& argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = 2 * backslashes + 1;
        out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

}  // namespace

bool registerChild(const char* name, ChildBody body) {
    children()[name] = body;
    return true;
}

ChildProcess::ChildProcess(const char* name, const ChildArguments& arguments) {
    char program[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::string commandLine = quoted(program) + " " + kChildFlag + " " + quoted(name);
    for (const std::string& argument : arguments) commandLine += " " + quoted(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information{};
    if (!::CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &information)) {
        return;
    }
    ::CloseHandle(information.hThread);
    process_ = information.hProcess;
}

ChildProcess::~ChildProcess() {
    if (process_ == nullptr) return;
    if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) ::TerminateProcess(process_, 255);
    ::CloseHandle(process_);
}

int ChildProcess::wait(DWORD milliseconds) {
    if (process_ == nullptr || ::WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_, &code)) return -1;
    return static_cast<int>(code);
}

std::optional<int> runChildIfAsked(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], kChildFlag) != 0) return std::nullopt;
    const auto found = children().find(argv[2]);
    if (found == children().end()) return 127;
    return found->second(ChildArguments(argv + 3, argv + argc));
}

}  // namespace kelvarion::test
