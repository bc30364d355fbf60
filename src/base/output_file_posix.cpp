#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kelvarion::base {

namespace {

// As many links in a chain as the kernel follows before it gives up.
constexpr int kMaxSymbolicLinks = 40;

FileError writeError(const std::string& path, int error) {
    return FileError("cannot write \"" + path + "\": " + std::strerror(error));
}

// The permissions a new file gets under the current umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Where `path` leads once every symbolic link on the way is followed (a
// relative link counts from the link's own directory). `status` describes
// what is there; false when nothing is.
bool followLinks(const std::string& path, std::string& destination, struct stat& status) {
    destination = path;
    for (int links = 0;; ++links) {
        if (lstat(destination.c_str(), &status) != 0) {
            if (errno == ENOENT) return false;
            throw writeError(path, errno);
        }
        if (!S_ISLNK(status.st_mode)) return true;
        if (links == kMaxSymbolicLinks) throw writeError(path, ELOOP);
        std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 2);
        const ssize_t length = readlink(destination.c_str(), target.data(), target.size());
        if (length < 0) throw writeError(path, errno);
        if (static_cast<std::size_t>(length) >= target.size()) throw writeError(path, ENAMETOOLONG);
        const std::filesystem::path next(std::string(target.data(), static_cast<std::size_t>(length)));
        destination = next.is_absolute() ? next.string()
                                         : (std::filesystem::path(destination).parent_path() / next).string();
    }
}

// A new empty file from `pattern` (ending in XXXXXX), opened for writing;
// 0, or the error that prevented it.
int createTemporary(const std::string& pattern, std::string& path, std::FILE*& stream) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return errno;
    path = name.data();
    stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        const int saved = errno;
        ::close(fd);
        unlink(path.c_str());
        return saved;
    }
    return 0;
}

std::filesystem::path temporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    struct stat status {};
    const bool exists = followLinks(path_, destination_, status);
    if (exists && S_ISDIR(status.st_mode)) {
        throw FileError("cannot write \"" + path_ + "\": it is a directory");
    }
    // A file this process may not write is not replaced either, as cp
    // would not write it (root may write any file, and so replaces it).
    if (exists && access(destination_.c_str(), W_OK) != 0) throw writeError(path_, errno);
    // A regular file with one name is replaced whole; anything else that
    // exists is written through.
    inPlace_ = exists && (!S_ISREG(status.st_mode) || status.st_nlink > 1);
    if (!inPlace_) {
        permissions_ = exists ? status.st_mode & 07777 : newFileMode();
        if (exists) {
            owner_ = status.st_uid;
            group_ = status.st_gid;
        }
        const std::filesystem::path destination(destination_);
        std::filesystem::path directory = destination.parent_path();
        if (directory.empty()) directory = ".";
        std::string hidden = ".";
        hidden.append(destination.filename().string()).append(".XXXXXX");
        const int error = createTemporary((directory / hidden).string(), temporaryPath_, stream_);
        if (error == 0) return;
        // A writable file in a directory this process may not add to (a
        // link into someone else's directory) is written through.
        if (!exists || (error != EACCES && error != EPERM && error != EROFS)) throw writeError(path_, error);
        inPlace_ = true;
    }
    if (const int error = createTemporary((temporaryDirectory() / "kelvarion-XXXXXX").string(), temporaryPath_, stream_);
        error != 0) {
        throw writeError(path_, error);
    }
}

OutputFile::~OutputFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!committed_ || inPlace_) unlink(temporaryPath_.c_str());
}

void OutputFile::close() {
    if (stream_ != nullptr) {
        const bool failed = std::fflush(stream_) != 0 || std::ferror(stream_) != 0;
        const int saved = errno;
        const bool closeFailed = std::fclose(stream_) != 0;
        stream_ = nullptr;
        if (failed || closeFailed) throw writeError(path_, saved != 0 ? saved : EIO);
    }
}

void OutputFile::commit() {
    close();
    if (inPlace_) {
        writeThrough();
    } else {
        replaceDestination();
    }
    committed_ = true;
}

void OutputFile::replaceDestination() {
    // mkstemp made the file private: it gets the permissions of the file it
    // replaces, and its owner and group where this process may give them
    // (another owner's file replaced by root keeps that owner).
    if (owner_ != static_cast<uid_t>(-1)) {
        if (chown(temporaryPath_.c_str(), owner_, group_) != 0) {
            [[maybe_unused]] const int ignored = chown(temporaryPath_.c_str(), static_cast<uid_t>(-1), group_);
        }
    }
    if (chmod(temporaryPath_.c_str(), permissions_) != 0 ||
        std::rename(temporaryPath_.c_str(), destination_.c_str()) != 0) {
        throw writeError(path_, errno);
    }
}

void OutputFile::writeThrough() {
    const int in = open(temporaryPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw writeError(path_, errno);
    // O_TRUNC empties a regular file and is ignored by FIFOs and devices.
    const int out = open(destination_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        throw writeError(path_, saved);
    }
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error = errno;
            break;
        }
        for (ssize_t done = 0; done < n && error == 0;) {
            const ssize_t written = write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error = written < 0 ? errno : EIO;
            } else {
                done += written;
            }
        }
        if (error != 0) break;
    }
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) throw writeError(path_, error);
}

}  // namespace kelvarion::base
