// Replacing files on Linux: temporaries made with mkostemp and held with
// flock, renamed over their target; a copy into a linked file synced with
// fsync at each step (its directory too).
#include "base/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace kelvarion::base {

namespace {

// As many links in a chain as the kernel follows before it gives up.
constexpr int kMaxSymbolicLinks = 40;
constexpr const char* kTemporaryMark = ".kelvarion-";
constexpr const char* kBackupMark = "old-";
constexpr std::size_t kRandomLength = 6;  // mkostemp's XXXXXX
// Leaves room in a 255-byte file name for the dot, the marks, the file's
// number and the suffix.
constexpr std::size_t kLongestBaseName = 200;

FileError writeError(const std::string& path, int error, const std::string& what = "") {
    return FileError("cannot write \"" + path + "\": " + (what.empty() ? "" : what + ": ") +
                     std::strerror(error != 0 ? error : EIO));
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The permissions a new file gets under the current umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Where `path` leads once every symbolic link on the way is followed (a
// relative link counts from the link's own directory). `status` describes
// what is there; false when nothing is.
bool followLinks(const std::string& path, std::string& destination, struct stat& status) {
    destination = path;
    for (int links = 0;; ++links) {
        if (::lstat(destination.c_str(), &status) != 0) {
            if (errno == ENOENT) return false;
            throw writeError(path, errno);
        }
        if (!S_ISLNK(status.st_mode)) return true;
        if (links == kMaxSymbolicLinks) throw writeError(path, ELOOP);
        std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 2);
        const ssize_t length = ::readlink(destination.c_str(), target.data(), target.size());
        if (length < 0) throw writeError(path, errno);
        if (static_cast<std::size_t>(length) >= target.size()) throw writeError(path, ENAMETOOLONG);
        const std::filesystem::path next(std::string(target.data(), static_cast<std::size_t>(length)));
        destination = next.is_absolute() ? next.string()
                                         : (std::filesystem::path(destination).parent_path() / next).string();
    }
}

bool writeAllAt(int fd, const uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The first `size` bytes of `from` written over the start of `to`, which is
// then cut to that size and flushed.
bool copyContent(int from, int to, off_t size) {
    std::vector<uint8_t> buffer(1 << 20);
    for (off_t offset = 0; offset < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - offset, buffer.size()));
        const ssize_t n = ::pread(from, buffer.data(), want, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        if (!writeAllAt(to, buffer.data(), static_cast<std::size_t>(n), offset)) return false;
        offset += n;
    }
    return ::ftruncate(to, size) == 0 && ::fsync(to) == 0;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new file from `pattern` (ending in XXXXXX), mode 0600, held; -1 with
// errno set when it cannot be made.
int createHeld(std::string& pattern) {
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Held from the start; should another process's removal of abandoned
    // files have taken it in the moment between, it is given up.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::unlink(pattern.c_str());
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

// Opens a file of the directory that nobody holds, held now; -1 otherwise.
int takeAbandoned(const std::string& path, struct stat& status) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The backups a copy into the file numbered `inode` leaves while it runs:
// prefix "old-" inode "-" XXXXXX.
std::string backupPrefix(const std::string& prefix, ino_t inode) {
    char number[32];
    std::snprintf(number, sizeof number, "%" PRIxMAX "-", static_cast<uintmax_t>(inode));
    return prefix + kBackupMark + number;
}

// Puts back the old content of `target` (the file `fd` has open, numbered
// `inode`) from a backup that a killed copy into it left, and removes the
// backup; a backup of another file is left alone.
void restoreAbandonedCopies(const std::string& folder, const std::string& prefix, const std::string& path,
                            int fd, ino_t inode) {
    const std::string mine = backupPrefix(prefix, inode);
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name.size() != mine.size() + kRandomLength || name.compare(0, mine.size(), mine) != 0) continue;
        const std::string backup = inFolder(folder, name);
        struct stat status {};
        const int held = takeAbandoned(backup, status);
        if (held < 0) continue;  // a live copy's, or gone
        const bool restored = copyContent(held, fd, status.st_size);
        const int error = errno;
        if (restored) ::unlink(backup.c_str());
        ::close(held);
        if (!restored) {
            throw writeError(path, error, "an earlier write into it was cut short, and its old content, kept in \"" +
                                              backup + "\", could not be put back");
        }
    }
}

}  // namespace

std::string temporaryPrefix(const std::string& target) {
    std::string base = baseNameOf(target);
    if (base.size() > kLongestBaseName) base.resize(kLongestBaseName);
    return "." + base + kTemporaryMark;
}

namespace {

// Removes the files of `directory` whose names `chosen` picks and that
// nobody holds; how many.
template <typename Chosen>
std::size_t removeAbandoned(const std::string& directory, Chosen chosen) {
    std::size_t removed = 0;
    // Closed however the loop ends: a name may fail to be made.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), &::closedir);
    if (!listing) return removed;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (!chosen(name)) continue;
        const std::string path = inFolder(directory, name);
        struct stat status {};
        const int fd = takeAbandoned(path, status);
        if (fd < 0) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace

void removeAbandonedTemporaries(const std::string& directory, const std::string& prefix) {
    removeAbandoned(directory, [&](const std::string& name) {
        return name.size() == prefix.size() + kRandomLength && name.compare(0, prefix.size(), prefix) == 0;
    });
}

std::size_t removeAllAbandonedTemporaries(const std::string& directory) {
    const std::size_t mark = std::strlen(kTemporaryMark);
    // ".NAME.kelvarion-XXXXXX", NAME not empty.
    return removeAbandoned(directory, [&](const std::string& name) {
        return name.size() >= 2 + mark + kRandomLength && name[0] == '.' &&
               name.compare(name.size() - kRandomLength - mark, mark, kTemporaryMark) == 0;
    });
}

struct FileReplacement::State {
    // Renamed over the target; copied into the linked target; written
    // through from memory.
    enum class Way { Rename, CopyInto, Through };

    std::string path;         // as given, for messages
    std::string destination;  // the path after following symbolic links
    Way way = Way::Rename;
    bool exists = false;
    bool linked = false;      // a regular file of several names
    struct stat status {};
    std::string temporaryPath;  // empty once renamed into place
    std::FILE* stream = nullptr;
    char* memory = nullptr;  // open_memstream's, for Through
    std::size_t memorySize = 0;

    ~State() {
        // Removed while it is still held, so nobody else takes it meanwhile.
        if (!temporaryPath.empty()) ::unlink(temporaryPath.c_str());
        if (stream != nullptr) std::fclose(stream);
        std::free(memory);
    }

    // Flushes the stream onto the temporary file, and to the disk when
    // `durable`.
    void flushTemporary(bool durable) {
        if (std::fflush(stream) != 0 || std::ferror(stream) != 0) throw writeError(path, errno);
        if (durable && ::fsync(::fileno(stream)) != 0) throw writeError(path, errno);
    }

    Replaced rename();
    Replaced copyInto();
    Replaced writeThrough();
};

FileReplacement::FileReplacement(std::string path, LinkedFiles linked) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = std::move(path);
    if (s.path.empty()) throw FileError("cannot write a file without a name");
    s.exists = followLinks(s.path, s.destination, s.status);
    if (s.exists && S_ISDIR(s.status.st_mode)) throw FileError("cannot write \"" + s.path + "\": it is a directory");
    // A file this process may not write is not replaced either, as cp
    // would not write it (root may write any file, and so replaces it).
    if (s.exists && ::access(s.destination.c_str(), W_OK) != 0) throw writeError(s.path, errno);
    const bool regular = !s.exists || S_ISREG(s.status.st_mode);
    s.linked = s.exists && regular && s.status.st_nlink > 1;
    if (regular) {
        const std::string folder = folderOf(s.destination);
        const std::string prefix = temporaryPrefix(s.destination);
        removeAbandonedTemporaries(folder, prefix);
        if (s.exists) {
            // A copy into this file that a killed process left half done is
            // undone first: the file's other names see its old content again.
            const int fd = ::open(s.destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) throw writeError(s.path, errno);
            try {
                restoreAbandonedCopies(folder, prefix, s.path, fd, s.status.st_ino);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
        }
        // The name is complete before the file exists: nothing that may
        // fail for want of memory comes between making it and owning it.
        s.temporaryPath = inFolder(folder, prefix + std::string(kRandomLength, 'X'));
        const int fd = createHeld(s.temporaryPath);
        if (fd >= 0) {
            s.stream = ::fdopen(fd, "wb");
            if (s.stream == nullptr) {
                const int error = errno;
                ::close(fd);
                throw writeError(s.path, error);
            }
            s.way = s.linked && linked == LinkedFiles::CopyInto ? State::Way::CopyInto : State::Way::Rename;
            return;
        }
        // A writable file in a directory this process may not add to (a
        // link into someone else's directory) is written through.
        const int error = errno;
        s.temporaryPath.clear();
        if (!s.exists || (error != EACCES && error != EPERM && error != EROFS)) throw writeError(s.path, error);
    }
    s.way = State::Way::Through;
    s.stream = ::open_memstream(&s.memory, &s.memorySize);
    if (s.stream == nullptr) throw std::bad_alloc();
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(const void* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, state_->stream) != size) throw writeError(state_->path, errno);
}

std::FILE* FileReplacement::stream() { return state_->stream; }

Replaced FileReplacement::commit() {
    State& s = *state_;
    if (s.stream == nullptr) throw FileError("cannot write \"" + s.path + "\": it was written already");
    switch (s.way) {
        case State::Way::Rename: return s.rename();
        case State::Way::CopyInto: return s.copyInto();
        case State::Way::Through: return s.writeThrough();
    }
    return {};
}

Replaced FileReplacement::State::rename() {
    // The whole content is with the system before the rename makes it the
    // target, so that a kill or a full disk at any moment leaves the old
    // file or the new one. It is not waited for on the disk: the rename
    // itself is what a reader sees, and the file systems Linux runs on
    // (ext4, XFS, btrfs) put a file renamed over another on the disk before
    // the rename, so a power cut keeps the promise too; a wait for the disk
    // would double the time of a command that writes one seal.
    flushTemporary(false);
    const int fd = ::fileno(stream);
    // mkostemp made the file private: it gets the permissions of the file it
    // replaces, and its owner and group where this process may give them
    // (another owner's file replaced by root keeps that owner).
    if (exists) {
        if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
        }
    }
    if (::fchmod(fd, exists ? status.st_mode & 07777 : newFileMode()) != 0) throw writeError(path, errno);
    // All that may fail comes before the rename, which puts the file in place.
    Replaced replaced;
    if (linked) {
        const auto others = static_cast<unsigned long>(status.st_nlink - 1);
        replaced.otherNamesKeptOld = true;
        replaced.notice = "\"" + path + "\" had " + std::to_string(others + 1) +
                          " names (hard links): it was replaced under this one, and the other " +
                          (others == 1 ? "name keeps" : std::to_string(others) + " names keep") + " the old file";
    }
    if (::rename(temporaryPath.c_str(), destination.c_str()) != 0) throw writeError(path, errno);
    temporaryPath.clear();
    std::fclose(stream);
    stream = nullptr;
    return replaced;
}

Replaced FileReplacement::State::copyInto() {
    // Each step on the disk before the next: the old content's copy before
    // the file is touched, the new content before the copy is let go.
    flushTemporary(true);
    const int temporary = ::fileno(stream);
    const off_t newSize = ::lseek(temporary, 0, SEEK_END);
    if (newSize < 0) throw writeError(path, errno);
    const int target = ::open(destination.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (target < 0) throw writeError(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeTarget{target};
    struct stat now {};
    if (::fstat(target, &now) != 0) throw writeError(path, errno);
    if (now.st_ino != status.st_ino || now.st_dev != status.st_dev) {
        throw FileError("cannot write \"" + path + "\": another file took its place while it was written");
    }

    // The old content first, whole and on the disk, under a name that says
    // what it is only once it is complete.
    const std::string folder = folderOf(destination);
    const std::string prefix = temporaryPrefix(destination);
    struct Backup {
        int fd = -1;
        std::string path;  // complete before the file exists
        ~Backup() {
            if (fd < 0) return;
            if (!path.empty()) ::unlink(path.c_str());
            ::close(fd);
        }
    } kept;
    kept.path = inFolder(folder, prefix + std::string(kRandomLength, 'X'));
    std::string backupName = kept.path;
    kept.fd = createHeld(kept.path);
    if (kept.fd < 0) throw writeError(path, errno, "no room for a copy of its old content");
    const int backup = kept.fd;
    if (!copyContent(target, backup, now.st_size)) throw writeError(path, errno, "no room for a copy of its old content");
    backupName.replace(backupName.size() - kRandomLength - prefix.size(), prefix.size() + kRandomLength,
                       backupPrefix(prefix, now.st_ino) + kept.path.substr(kept.path.size() - kRandomLength));
    if (::rename(kept.path.c_str(), backupName.c_str()) != 0) throw writeError(path, errno);
    kept.path.swap(backupName);
    syncFolder(folder);

    // Room for the new content before any of it goes in: a full disk then
    // changes nothing.
    if (newSize > now.st_size && ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        throw writeError(path, errno);
    }
    if (!copyContent(temporary, target, newSize)) {
        const int error = errno;
        if (!copyContent(backup, target, now.st_size)) {
            // Left for the next write to put back.
            const std::string where = kept.path;
            kept.path.clear();
            throw writeError(path, error, "cut short; its old content is kept in \"" + where + "\"");
        }
        throw writeError(path, error);
    }
    return {};
}

Replaced FileReplacement::State::writeThrough() {
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) throw std::bad_alloc();
    // O_TRUNC empties a regular file and is ignored by FIFOs and devices.
    const int fd = ::open(destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (exists ? 0 : O_CREAT) |
                                                   (!exists || S_ISREG(status.st_mode) ? O_TRUNC : 0),
                          0666);
    if (fd < 0) throw writeError(path, errno);
    const bool written = writeAll(fd, memory, memorySize);
    const int error = errno;
    if (::close(fd) != 0 && written) throw writeError(path, errno);
    if (!written) throw writeError(path, error);
    return {};
}

}  // namespace kelvarion::base
