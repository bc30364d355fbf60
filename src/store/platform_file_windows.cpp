// The store's file operations with the Windows file calls. Every handle is
// opened sharing reading, writing and deletion, so that a restore can
// rename a new store over one that another process holds open; the locks
// (LockFileEx over the whole file) are what keeps operations apart.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/file_replacement.h"
#include "store/platform_file.h"

namespace kelvarion::store {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

File::Failure failureOf(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return File::Failure::Missing;
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return File::Failure::Exists;
    return File::Failure::Other;
}

OVERLAPPED at(int64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return overlapped;
}

// The largest single read or write.
constexpr std::size_t kChunk = 1u << 30;

HANDLE native(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t value(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

bool sameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

bool File::valid() const { return handle_ != kNone && handle_ != 0; }

namespace {

// A file on a disk that is not a directory: not a console, a printer port,
// NUL, a pipe or a volume.
bool regularFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

File::Failure report(File::Failure* failure, File::Failure what) {
    if (failure != nullptr) *failure = what;
    return what;
}

}  // namespace

File File::openExisting(const char* path, bool writable, Failure* failure) {
    // A directory is refused before it is opened; opening a pipe or a
    // device does not wait, and what was opened decides.
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        report(failure, Failure::NotRegular);
        return File();
    }
    const DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
    const HANDLE handle =
        ::CreateFileA(path, access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        report(failure, failureOf(::GetLastError()));
        return File();
    }
    File file(value(handle));
    if (!regularFile(handle)) {
        report(failure, Failure::NotRegular);
        return File();
    }
    report(failure, Failure::None);
    return file;
}

File File::createNew(const char* path, Failure* failure) {
    const HANDLE handle = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (failure != nullptr) {
        *failure = handle != INVALID_HANDLE_VALUE ? Failure::None : failureOf(::GetLastError());
    }
    return File(value(handle));
}

bool File::lock(bool exclusive, std::chrono::steady_clock::time_point deadline) {
    // LockFileEx waits without a limit, so a lock that is held is asked for
    // again after short pauses, growing to 20 ms, until the deadline.
    const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    DWORD pause = 1;
    for (;;) {
        OVERLAPPED whole = at(0);
        if (::LockFileEx(native(handle_), flags, 0, MAXDWORD, MAXDWORD, &whole)) return true;
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        ::Sleep(static_cast<DWORD>(std::min<long long>(pause, left + 1)));
        pause = std::min<DWORD>(pause * 2, 20);
    }
}

int64_t File::readAt(void* buffer, std::size_t size, int64_t offset) const {
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED position = at(offset + static_cast<int64_t>(done));
        DWORD n = 0;
        const DWORD wanted = static_cast<DWORD>(size - done < kChunk ? size - done : kChunk);
        if (!::ReadFile(native(handle_), bytes + done, wanted, &n, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return static_cast<int64_t>(done);
}

bool File::writeAt(const void* buffer, std::size_t size, int64_t offset) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED position = at(offset + static_cast<int64_t>(done));
        DWORD n = 0;
        const DWORD wanted = static_cast<DWORD>(size - done < kChunk ? size - done : kChunk);
        if (!::WriteFile(native(handle_), bytes + done, wanted, &n, &position) || n == 0) return false;
        done += n;
    }
    return true;
}

bool File::flush() { return ::FlushFileBuffers(native(handle_)) != 0; }

int64_t File::size() const {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(native(handle_), &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

bool File::truncate(int64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = size;
    return ::SetFilePointerEx(native(handle_), position, nullptr, FILE_BEGIN) && ::SetEndOfFile(native(handle_));
}

bool File::isAt(const char* path) const {
    const HANDLE named =
        ::CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    const bool same = sameFile(native(handle_), named);
    ::CloseHandle(named);
    return same;
}

bool File::close() {
    if (!valid()) return true;
    const BOOL closed = ::CloseHandle(native(handle_));
    handle_ = kNone;
    return closed != 0;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool ensureDirectory(const std::string& directory) {
    if (directory.empty()) return false;
    const DWORD attributes = ::GetFileAttributesA(directory.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::size_t separator = directory.find_last_of("\\/");
    if (separator != std::string::npos && separator > 0 && directory[separator - 1] != ':' &&
        !ensureDirectory(directory.substr(0, separator))) {
        return false;
    }
    return ::CreateDirectoryA(directory.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// Windows puts a renamed file's entry on the disk with MOVEFILE_WRITE_THROUGH,
// and keeps the entries of created and removed files in the file system's
// own log.
bool syncDirectory(const std::string&) { return true; }

std::string directoryOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    return path.substr(0, separator == 0 ? 1 : separator);
}

// Copying onto a path writes what the path names, as CopyFile does.
std::string resolvedPath(const std::string& path) { return path; }

bool removeFile(const char* path) { return ::DeleteFileA(path) != 0; }

PathKind pathKind(const char* path) {
    // Opened for no access at all, following links; directories need the
    // backup flag to be opened.
    const HANDLE handle = ::CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return PathKind::Unknown;
        // The name itself is there: a link to nothing.
        return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? PathKind::DanglingLink : PathKind::Missing;
    }
    PathKind kind = PathKind::Other;
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &information)) {
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            kind = PathKind::Directory;
        } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0) {
            kind = PathKind::RegularFile;
        }
    }
    ::CloseHandle(handle);
    return kind;
}

TemporaryFile::TemporaryFile(const std::string& destination) : destination_(destination) {
    const std::string directory = directoryOf(destination);
    // Named, and left by killed processes, as every file the library
    // replaces (base/file_replacement.h).
    base::removeAbandonedTemporaries(directory, base::temporaryPrefix(destination));
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Made before the file is: once it exists nothing may fail for want
        // of memory, or it would be left open and behind.
        std::string path = base::newTemporaryPath(destination);
        // Shared for reading and writing but not for deletion: that is how
        // others tell it is in use.
        const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            path_ = std::move(path);
            file_ = File(value(handle));
            return;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return;
    }
}

TemporaryFile::~TemporaryFile() {
    file_.close();
    if (!path_.empty()) ::DeleteFileA(path_.c_str());
}

bool TemporaryFile::replace() {
    // Closed first: a file open without shared deletion cannot be renamed.
    if (!file_.valid() || !file_.flush() || !file_.close()) return false;
    if (!::MoveFileExA(path_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // A destination that is open (the store, held locked by a restore)
        // cannot be renamed over; ReplaceFile swaps the contents in under the
        // same name, keeping the open handles on the old data. A directory
        // is never replaced: Wine's ReplaceFile would put the file in its
        // place.
        const DWORD attributes = ::GetFileAttributesA(destination_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !::ReplaceFileA(destination_.c_str(), path_.c_str(), nullptr, 0, nullptr, nullptr)) {
            return false;
        }
    }
    path_.clear();
    return true;
}

}  // namespace kelvarion::store
