// The signing tests' throwaway PKI (tests/support/make_test_pki.sh) in a
// scratch directory of their own, removed afterwards, and a time-stamp
// server on 127.0.0.1 (tests/support/tsa_server.py) that stops when its
// test is done.
//
//     static test::TestPki pki;                 // root.pem, rsa.p12, ec.key, ...
//     test::TimestampServer tsa(pki.directory);
//     sign(..., "http://127.0.0.1:" + std::to_string(tsa.port()) + "/");
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "support/scratch_directory.h"

extern char** environ;

namespace kelvarion::test {

// The PKCS#12 files' password (a test's only): it reaches openssl and the
// command through the environment or a password file, never an argument.
inline constexpr char kTestPassword[] = "correct horse 电池";
inline constexpr char kTestPasswordVariable[] = "KELVARION_TEST_PASSWORD";

class TestPki {
public:
    TestPki() : directory(makeScratchDirectory("kelvarion-pki")) {
        ::setenv(kTestPasswordVariable, kTestPassword, 1);
        const std::string script = std::string(KELVARION_SOURCE_DIR) + "/tests/support/make_test_pki.sh";
        const std::string command = "'" + script + "' '" + directory.string() + "'";
        made = !directory.empty() && std::system(command.c_str()) == 0;
        std::ofstream(directory / "password.txt") << kTestPassword << "\n";
    }
    ~TestPki() {
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    std::string path(const std::string& name) const { return (directory / name).string(); }

    const std::filesystem::path directory;
    bool made = false;
};

// A child process whose standard input and output are pipes to the test.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& arguments) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = ::fdopen(out[0], "r");
    }
    ~ServerProcess() {
        if (input_ >= 0) ::close(input_);  // the server's cue to stop
        if (output_ != nullptr) std::fclose(output_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The first line the server printed.
    std::string firstLine() {
        char line[256] = {};
        if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) return {};
        return line;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::FILE* output_ = nullptr;
};

class TimestampServer {
public:
    explicit TimestampServer(const std::filesystem::path& pki)
        : process_({"python3", std::string(KELVARION_SOURCE_DIR) + "/tests/support/tsa_server.py", pki.string()}),
          port_(std::atoi(process_.firstLine().c_str())) {}
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/tsa"; }

private:
    ServerProcess process_;
    int port_;
};

}  // namespace kelvarion::test
