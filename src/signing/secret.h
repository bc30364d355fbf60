// A password or PIN in memory: read from a file, an environment variable or
// the terminal (never from the command line), kept in one buffer that is
// never copied, and wiped when it goes.
//
//     const Secret password = Secret::fromFile("id.pass");
//     PKCS12_parse(p12, password.c_str(), ...);
#pragma once

#include <cstddef>
#include <string>

namespace kelvarion::signing {

class Secret {
public:
    Secret() = default;
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    // The first line of the file (without its line end); SigningError when
    // it cannot be read. The file is read once and no copy of it is kept.
    static Secret fromFile(const std::string& path);
    // The variable's value; SigningError when it is not set.
    static Secret fromEnvironment(const std::string& name);
    // For tests and the library's callers that hold the secret already.
    static Secret fromBytes(const char* bytes, std::size_t size);

    const char* c_str() const { return data_ != nullptr ? data_ : ""; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    void append(char c);
    void wipe() noexcept;

    char* data_ = nullptr;  // zero-terminated, wiped before it is freed
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace kelvarion::signing
