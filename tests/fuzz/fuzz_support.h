// What the fuzz targets share: a scratch directory of the process (on tmpfs
// where there is one, since the store flushes every write to the disk),
// whole files written from the fuzzer's bytes, and the release of the
// library's caches every so many inputs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library.h"

namespace kelvarion::fuzz {

// A directory of this process, removed when it exits.
inline const std::filesystem::path& scratchDirectory() {
    struct Directory {
        std::filesystem::path path;
        Directory() {
            std::error_code error;
            const char* base = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
            std::string pattern = std::string(base) + "/kelvarion-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::perror("mkdtemp");
                std::abort();
            }
            path = pattern;
        }
        ~Directory() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Directory directory;
    return directory.path;
}

// Replaces the file at `path` with exactly `size` bytes.
inline void writeWholeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

inline std::vector<uint8_t> readWholeFile(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

// Unloads and loads the library again after every `period` calls: the
// drawing layer keeps every face it opened until unload, and a fuzzer that
// invents face names would otherwise grow without bound. Returns true when
// it reloaded (the caller registers its emblems again).
inline bool reloadEvery(unsigned period) {
    static unsigned calls = 0;
    if (++calls < period) return false;
    calls = 0;
    library::processNotification(library::kProcessDetach);
    library::processNotification(library::kProcessAttach);
    return true;
}

// Reads a fuzzer's input front to back in fixed layouts (little-endian, as
// the machine is), so that seeds are easy to write by hand and a value
// lies at the same offset in every mutation. Past the end it reads zeros.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = size_ < sizeof value ? size_ : sizeof value;
        if (n > 0) std::memcpy(&value, data_, n);
        advance(n);
        return value;
    }
    // Bytes up to a zero byte (which is consumed) or the end.
    std::string takeString() {
        const void* zero = size_ > 0 ? std::memchr(data_, 0, size_) : nullptr;
        const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - data_) : size_;
        std::string text(reinterpret_cast<const char*>(data_), length);
        advance(zero != nullptr ? length + 1 : length);
        return text;
    }
    std::vector<uint8_t> takeBytes(std::size_t count) {
        const std::size_t n = count < size_ ? count : size_;
        std::vector<uint8_t> bytes(data_, data_ + n);
        advance(n);
        return bytes;
    }
    std::vector<uint8_t> rest() { return takeBytes(size_); }
    std::size_t remaining() const { return size_; }

private:
    void advance(std::size_t n) {
        data_ += n;
        size_ -= n;
    }
    const uint8_t* data_;
    std::size_t size_;
};

// More pixels than an 8-bit image of 1 GiB holds: the library surely
// refuses such an image.
inline constexpr double kSurelyRefusedPixels = 4.4e9;

// Whether an image of `pixels` is skipped: past `limit` drawing it is
// correct but slow, and the fuzzer learns nothing from it that a small
// image does not show. Past the refusal limit the call is made, since the
// refusal is a path of its own.
inline bool tooSlowToDraw(double pixels, double limit) { return pixels > limit && pixels < kSurelyRefusedPixels; }

// Aborts with a message: a broken invariant is a finding.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace kelvarion::fuzz
