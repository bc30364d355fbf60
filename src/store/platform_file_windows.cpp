// The store's file operations with the Windows file calls. Every handle is
// opened sharing reading, writing and deletion, so that a restore can
// rename a new store over one that another process holds open; the locks
// (LockFileEx over the whole file) are what keeps operations apart.
#include <windows.h>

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

File File::openExisting(const char* path, bool writable, Failure* failure) {
    const DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
    const HANDLE handle =
        ::CreateFileA(path, access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (failure != nullptr) {
        *failure = handle != INVALID_HANDLE_VALUE ? Failure::None : failureOf(::GetLastError());
    }
    return File(value(handle));
}

File File::createNew(const char* path, Failure* failure) {
    const HANDLE handle = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (failure != nullptr) {
        *failure = handle != INVALID_HANDLE_VALUE ? Failure::None : failureOf(::GetLastError());
    }
    return File(value(handle));
}

bool File::lock(bool exclusive) {
    OVERLAPPED whole = at(0);
    return ::LockFileEx(native(handle_), exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD, &whole) != 0;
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

bool File::isDirectory() const {
    BY_HANDLE_FILE_INFORMATION information{};
    return ::GetFileInformationByHandle(native(handle_), &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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

// Windows puts a renamed file's entry on the disk with MOVEFILE_WRITE_THROUGH.
void syncDirectory(const std::string&) {}

std::string directoryOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    return path.substr(0, separator == 0 ? 1 : separator);
}

// Copying onto a path writes what the path names, as CopyFile does.
std::string resolvedPath(const std::string& path) { return path; }

bool removeFile(const char* path) { return ::DeleteFileA(path) != 0; }

TemporaryFile::TemporaryFile(const std::string& directory) {
    char name[MAX_PATH] = {};
    if (::GetTempFileNameA(directory.c_str(), "kvn", 0, name) == 0) return;
    path_ = name;
    file_ = File::openExisting(name, true);
    if (!file_) {
        ::DeleteFileA(name);
        path_.clear();
    }
}

TemporaryFile::~TemporaryFile() {
    file_.close();
    if (!path_.empty()) ::DeleteFileA(path_.c_str());
}

bool TemporaryFile::replace(const std::string& destination) {
    if (!file_.flush() || !file_.close()) return false;
    if (!::MoveFileExA(path_.c_str(), destination.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // A destination that is open (the store, held locked by a restore)
        // cannot be renamed over; ReplaceFile swaps the contents in under the
        // same name, keeping the open handles on the old data. A directory
        // is never replaced: Wine's ReplaceFile would put the file in its
        // place.
        const DWORD attributes = ::GetFileAttributesA(destination.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !::ReplaceFileA(destination.c_str(), path_.c_str(), nullptr, 0, nullptr, nullptr)) {
            return false;
        }
    }
    path_.clear();
    return true;
}

}  // namespace kelvarion::store
