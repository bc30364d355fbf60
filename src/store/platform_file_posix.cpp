// The store's file operations on POSIX descriptors. Files the store creates
// are readable by their owner only (0600), directories 0700: a seal
// template is what it takes to forge a seal.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "store/platform_file.h"

namespace kelvarion::store {

bool File::valid() const { return handle_ >= 0; }

namespace {

File::Failure failureOf(int error) {
    if (error == ENOENT) return File::Failure::Missing;
    if (error == EEXIST) return File::Failure::Exists;
    return File::Failure::Other;
}

}  // namespace

File File::openExisting(const char* path, bool writable, Failure* failure) {
    const int fd = ::open(path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (failure != nullptr) *failure = fd >= 0 ? Failure::None : failureOf(errno);
    return File(fd);
}

File File::createNew(const char* path, Failure* failure) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (failure != nullptr) *failure = fd >= 0 ? Failure::None : failureOf(errno);
    return File(fd);
}

bool File::lock(bool exclusive) {
    while (::flock(handle_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

int64_t File::readAt(void* buffer, std::size_t size, int64_t offset) const {
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(handle_, bytes + done, size - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool File::writeAt(const void* buffer, std::size_t size, int64_t offset) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    std::size_t done = 0;
    // A regular file only writes less when the disk fills, and then the next
    // write reports why.
    while (done < size) {
        const ssize_t n = ::pwrite(handle_, bytes + done, size - done,
                                   static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::flush() { return ::fdatasync(handle_) == 0; }

int64_t File::size() const {
    struct stat status {};
    return ::fstat(handle_, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

bool File::truncate(int64_t size) { return ::ftruncate(handle_, static_cast<off_t>(size)) == 0; }

bool File::isAt(const char* path) const {
    struct stat held {};
    struct stat named {};
    return ::fstat(handle_, &held) == 0 && ::stat(path, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool File::isDirectory() const {
    struct stat status {};
    return ::fstat(handle_, &status) == 0 && S_ISDIR(status.st_mode);
}

bool File::close() {
    if (handle_ < 0) return true;
    // The descriptor is gone after close() whatever it returns, even EINTR.
    const int result = ::close(handle_);
    handle_ = kNone;
    return result == 0;
}

bool isSeparator(char c) { return c == '/'; }

bool ensureDirectory(const std::string& directory) {
    if (directory.empty()) return false;
    struct stat status {};
    if (::stat(directory.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
    const std::size_t slash = directory.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ensureDirectory(directory.substr(0, slash))) {
        return false;
    }
    return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

void syncDirectory(const std::string& directory) {
    // Some file systems refuse to sync a directory; the file's own data is
    // already on disk, so that is not treated as a failure.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string resolvedPath(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr), &std::free);
    return target ? std::string(target.get()) : path;
}

bool removeFile(const char* path) { return ::unlink(path) == 0; }

TemporaryFile::TemporaryFile(const std::string& directory) {
    path_ = directory + "/.kelvarion-XXXXXX";
    // mkostemp creates the file with mode 0600.
    const int fd = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd < 0) {
        path_.clear();
        return;
    }
    file_ = File(fd);
}

TemporaryFile::~TemporaryFile() {
    file_.close();
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool TemporaryFile::replace(const std::string& destination) {
    // Nothing after the rename may fail: the directory is known first.
    const std::string directory = directoryOf(destination);
    if (!file_.flush() || !file_.close()) return false;
    if (::rename(path_.c_str(), destination.c_str()) != 0) return false;
    path_.clear();
    syncDirectory(directory);
    return true;
}

}  // namespace kelvarion::store
