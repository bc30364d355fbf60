// The store's file operations on POSIX descriptors. Files the store creates
// are readable by their owner only (0600), directories 0700: a seal
// template is what it takes to forge a seal.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "base/file_replacement.h"
#include "store/platform_file.h"

namespace kelvarion::store {

bool File::valid() const { return handle_ >= 0; }

namespace {

File::Failure failureOf(int error) {
    if (error == ENOENT) return File::Failure::Missing;
    if (error == EEXIST) return File::Failure::Exists;
    if (error == EISDIR) return File::Failure::NotRegular;
    return File::Failure::Other;
}

File::Failure report(File::Failure* failure, File::Failure what) {
    if (failure != nullptr) *failure = what;
    return what;
}

}  // namespace

File File::openExisting(const char* path, bool writable, Failure* failure) {
    // Nothing but a regular file is opened at all where that can be seen
    // first (opening some devices does something); then O_NONBLOCK keeps
    // the open of a FIFO that appeared meanwhile from waiting for a writer,
    // and fstat on the open file decides.
    struct stat status {};
    if (::stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
        report(failure, Failure::NotRegular);
        return File();
    }
    const int fd = ::open(path, (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        report(failure, failureOf(errno));
        return File();
    }
    File file(fd);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        report(failure, Failure::NotRegular);
        return File();
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        report(failure, Failure::Other);
        return File();
    }
    report(failure, Failure::None);
    return file;
}

File File::createNew(const char* path, Failure* failure) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (failure != nullptr) *failure = fd >= 0 ? Failure::None : failureOf(errno);
    return File(fd);
}

bool File::lock(bool exclusive, std::chrono::steady_clock::time_point deadline) {
    // flock cannot wait with a limit, so a lock that is held is asked for
    // again after short pauses, growing to 20 ms, until the deadline.
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    std::chrono::milliseconds pause(1);
    for (;;) {
        if (::flock(handle_, operation) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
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
    // A dangling link, or a file, where a directory should be: not made.
    if (errno != ENOENT) return false;
    const std::size_t slash = directory.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ensureDirectory(directory.substr(0, slash))) {
        return false;
    }
    if (::mkdir(directory.c_str(), 0700) == 0) return true;
    // Made by another process meanwhile, or a dangling link (which mkdir
    // does not follow): only a directory will do.
    return errno == EEXIST && ::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems do not sync directories (EINVAL); their entries
    // are as safe as they get.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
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

PathKind pathKind(const char* path) {
    struct stat status {};
    if (::stat(path, &status) == 0) {
        if (S_ISREG(status.st_mode)) return PathKind::RegularFile;
        return S_ISDIR(status.st_mode) ? PathKind::Directory : PathKind::Other;
    }
    if (errno != ENOENT) return PathKind::Unknown;
    if (::lstat(path, &status) == 0) return S_ISLNK(status.st_mode) ? PathKind::DanglingLink : PathKind::Unknown;
    return errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
}

TemporaryFile::TemporaryFile(const std::string& destination) : destination_(destination) {
    const std::string directory = directoryOf(destination);
    // Named, and left by killed processes, as every file the library
    // replaces (base/file_replacement.h).
    const std::string prefix = base::temporaryPrefix(destination);
    base::removeAbandonedTemporaries(directory, prefix);
    path_ = (directory == "/" ? "/" : directory + "/") + prefix + "XXXXXX";
    // mkostemp creates the file with mode 0600.
    const int fd = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd < 0) {
        path_.clear();
        return;
    }
    // Held from the start; should another process's removal of abandoned
    // files have taken it in the moment between, it is given up.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        ::unlink(path_.c_str());
        path_.clear();
        return;
    }
    file_ = File(fd);
}

TemporaryFile::~TemporaryFile() {
    // Removed while it is still held, so nobody else takes it meanwhile.
    if (!path_.empty()) ::unlink(path_.c_str());
    file_.close();
}

bool TemporaryFile::replace() {
    // Nothing after the rename may fail: the directory is known first. The
    // file is renamed while it is still open (and held), then closed; its
    // data is on the disk already, so a failing close changes nothing.
    const std::string directory = directoryOf(destination_);
    if (!file_.valid() || !file_.flush()) return false;
    if (::rename(path_.c_str(), destination_.c_str()) != 0) return false;
    path_.clear();
    file_.close();
    syncDirectory(directory);
    return true;
}

}  // namespace kelvarion::store
