#include "store/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "store/template_store.h"

namespace kelvarion::store {

namespace {

// The file a path names: a symbolic link is followed, as copying onto a
// link writes the file it points to.
std::string resolvedDestination(const std::string& destination) {
    struct stat status {};
    if (::lstat(destination.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return destination;
    std::unique_ptr<char, decltype(&std::free)> target(::realpath(destination.c_str(), nullptr),
                                                       &std::free);
    return target ? std::string(target.get()) : destination;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool copyContents(int sourceFd, int destinationFd) {
    std::vector<uint8_t> buffer(1 << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(sourceFd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!writeAll(destinationFd, buffer.data(), static_cast<std::size_t>(n))) return false;
        offset += n;
    }
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pathTemplate) : path_(std::move(pathTemplate)) {
        file_ = FileDescriptor(::mkostemp(path_.data(), O_CLOEXEC));
        if (!file_) path_.clear();
    }
    ~TemporaryFile() {
        file_.close();
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return static_cast<bool>(file_); }
    int fd() const { return file_.get(); }
    bool close() { return file_.close(); }
    bool renameTo(const std::string& destination) {
        if (::rename(path_.c_str(), destination.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    std::string path_;
    FileDescriptor file_;
};

}  // namespace

bool replaceWithCopy(int sourceFd, const std::string& destination) {
    if (destination.empty()) return false;
    const std::string target = resolvedDestination(destination);
    const std::string directory = directoryOf(target);
    // mkostemp creates the file with mode 0600.
    TemporaryFile temporary(directory + "/.kelvarion-XXXXXX");
    if (!temporary.valid()) return false;
    if (!copyContents(sourceFd, temporary.fd())) return false;
    if (::fsync(temporary.fd()) != 0 || !temporary.close()) return false;
    if (!temporary.renameTo(target)) return false;
    syncDirectory(directory);
    return true;
}

}  // namespace kelvarion::store
