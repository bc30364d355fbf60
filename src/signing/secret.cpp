/*
 * Keeps a password in a single heap buffer that is zeroed before it is freed. The loaders fill it
 * through append, which keeps it terminated by a zero byte, and moving passes the buffer on
 * without copying it. wipe is the common end for destruction and for assignment over an old value.
 */
#include "secret.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "signing_error.h"

namespace kelvarion::signing {

Secret::~Secret() { wipe(); }

Secret::Secret(Secret&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    // The source must let go of the buffer, or both destructors would free it.
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    // Without this test, moving an object onto itself would wipe the secret.
    if (this != &other) {
        wipe();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

void Secret::wipe() noexcept {
    if (data_ != nullptr) {
        // The whole capacity is cleared, not just size_. OPENSSL_cleanse is used because a
        // compiler may drop a memset just before free.
        OPENSSL_cleanse(data_, capacity_);
        std::free(data_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
}

// Grows by moving into a new buffer and wiping the old one, so that no
// stale copy is left behind in freed memory.
void Secret::append(char c) {
    // One byte is kept for the terminator: 64 bytes hold 63 characters, and the next one grows the
    // buffer to 128.
    if (size_ + 1 >= capacity_) {
        const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        auto* grown = static_cast<char*>(std::calloc(capacity, 1));
        if (grown == nullptr) throw std::bad_alloc();
        if (data_ != nullptr) {
            std::memcpy(grown, data_, size_);
            OPENSSL_cleanse(data_, capacity_);
            std::free(data_);
        }
        data_ = grown;
        capacity_ = capacity;
    }
    data_[size_++] = c;
    data_[size_] = '\0';
}

Secret Secret::fromBytes(const char* bytes, std::size_t size) {
    Secret secret;
    for (std::size_t i = 0; i < size; ++i) secret.append(bytes[i]);
    return secret;
}

namespace {

// Reads the first line from `fd` into `secret` byte by byte (no buffer of
// the stream's own holds it); false on a read error.
bool readLine(int fd, Secret& secret, void (*append)(Secret&, char)) {
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // End of file ends the line as a newline does, so the last line needs none.
        if (n == 0 || c == '\n') break;
        append(secret, c);
    }
    return true;
}

}  // namespace

Secret Secret::fromFile(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw SigningError("cannot read the password file \"" + path + "\": " + std::strerror(errno));
    Secret secret;
    const bool read = readLine(fd, secret, [](Secret& s, char c) { s.append(c); });
    // Saved because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!read) throw SigningError("cannot read the password file \"" + path + "\": " + std::strerror(error));
    // Drops the carriage return of a CRLF file: "abc\r" becomes "abc".
    if (secret.size_ > 0 && secret.data_[secret.size_ - 1] == '\r') secret.data_[--secret.size_] = '\0';
    return secret;
}

Secret Secret::fromEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Only an unset variable is refused; one set to nothing gives an empty secret.
    if (value == nullptr) throw SigningError("the environment variable " + name + " that should hold the password is not set");
    return fromBytes(value, std::strlen(value));
}

}  // namespace kelvarion::signing
