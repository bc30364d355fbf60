#include "store/template_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/store_path.h"

namespace kelvarion::store {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileDescriptor::close() {
    if (fd_ < 0) return true;
    // The descriptor is gone after close() whatever it returns, even EINTR.
    const int result = ::close(release());
    return result == 0;
}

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
    const FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

namespace {

constexpr int kOpenAttempts = 100;

bool lockFile(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Whether the path still names the file we hold: a restore renames a new
// store over the old one, and a store operation that locked the old file
// while it waited must start again on the new one.
bool stillAtPath(int fd, const char* path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

std::optional<TemplateStore> TemplateStore::open(const char* path, Mode mode) {
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    const bool update = mode == Mode::Update;
    const int access = (update ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    // Each pass normally succeeds; another one is needed only when a restore
    // replaced the store while this open waited for the lock.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        bool created = false;
        FileDescriptor file(::open(path, access));
        if (!file && update && errno == ENOENT) {
            if (!ensureDirectory(storeDirectory(path))) return std::nullopt;
            // Never truncates: another process may have created and filled
            // the store since the first open failed.
            file = FileDescriptor(::open(path, access | O_CREAT | O_EXCL, 0600));
            if (!file && errno == EEXIST) continue;
            created = static_cast<bool>(file);
        }
        if (!file) return std::nullopt;
        if (!lockFile(file.get(), update ? LOCK_EX : LOCK_SH)) return std::nullopt;
        if (stillAtPath(file.get(), path)) return TemplateStore(std::move(file), created);
    }
    return std::nullopt;
}

int64_t TemplateStore::read(void* buffer, std::size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(file_.get(), bytes + done, size - done,
                                  static_cast<off_t>(position_ + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    position_ += static_cast<int64_t>(done);
    return static_cast<int64_t>(done);
}

Lookup TemplateStore::findTemplateRecord(const char* name) {
    const std::size_t wantedLength = std::strlen(name);
    position_ = 0;
    for (;;) {
        // No record of a store starts past its 2 GiB range; the bound also
        // ends a lookup in a file that never reports its end.
        if (position_ >= kMaxStoreSize) return Lookup::NotFound;
        char field[kNameFieldSize];
        const int64_t n = read(field, sizeof field);
        if (n < 0) return Lookup::Failed;
        if (n < static_cast<int64_t>(sizeof field)) return Lookup::NotFound;
        // A field without a zero byte is a name of all its 256 bytes.
        const std::size_t length = ::strnlen(field, sizeof field);
        if (length == wantedLength && std::memcmp(field, name, length) == 0) {
            position_ -= static_cast<int64_t>(sizeof field);
            return Lookup::Found;
        }
        position_ += static_cast<int64_t>(kRecordSize - kNameFieldSize);
    }
}

bool TemplateStore::writeRecord(const TemplateRecord& record) {
    if (position_ < 0 || position_ > kMaxStoreSize - static_cast<int64_t>(kRecordSize)) return false;
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) return false;
    const off_t sizeBefore = status.st_size;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    std::size_t done = 0;
    // One write of the whole record; a regular file only writes less when
    // the disk fills, and then the next write reports why.
    bool written = true;
    while (done < kRecordSize) {
        const ssize_t n = ::pwrite(file_.get(), bytes + done, kRecordSize - done,
                                   static_cast<off_t>(position_ + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!written) {
        // A record that was being appended goes again, so the store does not
        // end in a fragment; a record rewritten in place cannot be undone.
        if (position_ >= sizeBefore) static_cast<void>(::ftruncate(file_.get(), sizeBefore));
        return false;
    }
    position_ += static_cast<int64_t>(kRecordSize);
    return ::fdatasync(file_.get()) == 0;
}

}  // namespace kelvarion::store
