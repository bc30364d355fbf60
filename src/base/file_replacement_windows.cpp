// Replacing files on Windows: temporaries opened without shared deletion
// (how others tell they are in use), flushed, moved over their target with
// MoveFileEx. A target that is no file on a disk (NUL, a console, a pipe)
// is written through. Hard links are not looked for: a linked target's
// name is replaced.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/file_replacement.h"

namespace kelvarion::base {

namespace {

// Both cleanup functions recognise leftovers by this mark, so names made with a different mark
// would no longer be found by them.
constexpr const char* kTemporaryMark = ".kelvarion-";
// Must match the number of digits randomSuffix prints, since the cleanup functions test name
// lengths against it.
constexpr std::size_t kRandomLength = 8;  // hexadecimal digits
// Leaves room in a path of MAX_PATH for the dot, the mark and the suffix.
constexpr std::size_t kLongestBaseName = 200;

std::string baseNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string folderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    // A separator at index 0 is kept as the folder itself. "C:\out.pdf" gives "C:", and callers
    // add the backslash again before a name.
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

FileError writeError(const std::string& path, DWORD error) {
    char text[256] = {};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                          text, sizeof text, nullptr);
    // System messages usually end in a full stop and a line break, which the loop below strips so
    // the reason can end the sentence. If the system has no text for code 5, the reason reads
    // "error 5".
    std::string reason = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    return FileError("cannot write \"" + path + "\": " + reason);
}

// Eight hexadecimal digits that differ between processes and calls.
std::string randomSuffix() {
    // Keeps two calls within one tick of the performance counter from starting with the same
    // value.
    static unsigned calls = 0;
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    uint64_t mixed = static_cast<uint64_t>(counter.QuadPart) ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 32) ^
                     (static_cast<uint64_t>(++calls) * 0x9E3779B97F4A7C15u);
    // The process id sits in the upper 32 bits, but only the lower 32 are printed. The right
    // shifts carry it down; without them the digits would not depend on the process.
    mixed ^= mixed >> 29;
    mixed *= 0xBF58476D1CE4E5B9u;
    mixed ^= mixed >> 32;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(mixed & 0xFFFFFFFFu));
    return digits;
}

bool writeAll(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes writes of 1, 1 and 0.5 GiB if each is complete.
        const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
        DWORD written = 0;
        // A successful call that wrote nothing counts as failure, since the loop would otherwise
        // never end. A short write just continues from where it stopped.
        if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

std::string temporaryPrefix(const std::string& target) {
    std::string base = baseNameOf(target);
    // Targets in one folder whose names share their first 200 characters also share a prefix.
    // Cleanup for one may then meet the other's temporaries, and those in use survive because they
    // cannot be opened for deletion.
    if (base.size() > kLongestBaseName) base.resize(kLongestBaseName);
    return "." + base + kTemporaryMark;
}

std::string newTemporaryPath(const std::string& target) {
    return folderOf(target) + "\\" + temporaryPrefix(target) + randomSuffix();
}

// A live temporary is open without sharing deletion, so it cannot be opened
// for deletion by anyone else.
void removeAbandonedTemporaries(const std::string& directory, const std::string& prefix) {
    WIN32_FIND_DATAA found{};
    const HANDLE handle = ::FindFirstFileA((directory + "\\" + prefix + "*").c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return;
    // Closed however the loop ends: a name may fail to be made.
    const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> search(handle, &::FindClose);
    do {
        const std::string name = found.cFileName;
        // The search pattern ignores case and lets anything follow the prefix, so the name is
        // checked exactly. For "out.pdf" the prefix ".out.pdf.kelvarion-" has 19 characters, and a
        // match has 27.
        if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0) continue;
        const HANDLE file = ::CreateFileA((directory + "\\" + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        // Closing the handle is what deletes the file. One that could not be opened is left alone.
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    } while (::FindNextFileA(search.get(), &found));
}

// Clears leftovers of every target in the folder, where removeAbandonedTemporaries handles a
// single prefix, and returns how many it could open for deletion.
std::size_t removeAllAbandonedTemporaries(const std::string& directory) {
    std::size_t removed = 0;
    WIN32_FIND_DATAA found{};
    const HANDLE handle = ::FindFirstFileA((directory + "\\.*" + kTemporaryMark + "*").c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return removed;
    const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> search(handle, &::FindClose);
    const std::size_t mark = std::strlen(kTemporaryMark);
    do {
        const std::string name = found.cFileName;
        // The shortest name accepted has a dot, one character of base name, the 11 of the mark and
        // 8 digits, 21 in all. This test also keeps the subtraction below from wrapping around.
        if (name.size() < 2 + mark + kRandomLength ||
            name.compare(name.size() - kRandomLength - mark, mark, kTemporaryMark) != 0) {
            continue;
        }
        const HANDLE file = ::CreateFileA((directory + "\\" + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            ++removed;
        }
    } while (::FindNextFileA(search.get(), &found));
    return removed;
}

// Works in one of two modes: with a valid `temporary`, data goes to that file; without one, it
// collects in `memory` until commit.
struct FileReplacement::State {
    std::string path;
    std::string temporaryPath;  // empty: written through from `memory`
    HANDLE temporary = INVALID_HANDLE_VALUE;
    std::string memory;
    // Set as commit starts, so a commit that failed cannot be repeated either.
    bool done = false;

    ~State() {
        // The handle goes first, because a file open without shared deletion cannot be deleted.
        if (temporary != INVALID_HANDLE_VALUE) ::CloseHandle(temporary);
        if (!temporaryPath.empty()) ::DeleteFileA(temporaryPath.c_str());
    }
};

FileReplacement::FileReplacement(std::string path, LinkedFiles) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = std::move(path);
    if (s.path.empty()) throw FileError("cannot write a file without a name");
    const DWORD attributes = ::GetFileAttributesA(s.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw FileError("cannot write \"" + s.path + "\": it is a directory");
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // NUL, a console, a pipe: written through.
        const HANDLE probe = ::CreateFileA(s.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // If the probe fails, the target is treated as a disk file and gets a temporary.
        const bool disk = probe == INVALID_HANDLE_VALUE || ::GetFileType(probe) == FILE_TYPE_DISK;
        if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
        if (!disk) return;
    }
    removeAbandonedTemporaries(folderOf(s.path), temporaryPrefix(s.path));
    // Only a name already taken leads to another attempt; CREATE_NEW refuses it instead of opening
    // someone else's file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = newTemporaryPath(s.path);
        // Shared for reading and writing but not for deletion.
        const HANDLE handle = ::CreateFileA(candidate.c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            s.temporaryPath = std::move(candidate);
            s.temporary = handle;
            return;
        }
        const DWORD error = ::GetLastError();
        // Returning below without a handle selects the memory mode, so the existing file is opened
        // and filled at commit.
        if (error != ERROR_FILE_EXISTS) {
            // A writable file in a folder this process may not add to.
            if (attributes != INVALID_FILE_ATTRIBUTES && error == ERROR_ACCESS_DENIED) return;
            throw writeError(s.path, error);
        }
    }
    throw writeError(s.path, ERROR_FILE_EXISTS);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(const void* data, std::size_t size) {
    State& s = *state_;
    if (s.temporary == INVALID_HANDLE_VALUE) {
        s.memory.append(static_cast<const char*>(data), size);
        return;
    }
    if (!writeAll(s.temporary, static_cast<const char*>(data), size)) throw writeError(s.path, ::GetLastError());
}

Replaced FileReplacement::commit() {
    State& s = *state_;
    if (s.done) throw FileError("cannot write \"" + s.path + "\": it was written already");
    s.done = true;
    if (s.temporary == INVALID_HANDLE_VALUE) {
        // OPEN_EXISTING neither creates nor empties the target, so old content stays until it is
        // overwritten.
        const HANDLE target = ::CreateFileA(s.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (target == INVALID_HANDLE_VALUE) throw writeError(s.path, ::GetLastError());
        const bool written = writeAll(target, s.memory.data(), s.memory.size());
        // Read before the calls below can change the thread's last error.
        const DWORD error = ::GetLastError();
        // A file on a disk ends where the new content does.
        if (written && ::GetFileType(target) == FILE_TYPE_DISK) ::SetEndOfFile(target);
        ::CloseHandle(target);
        if (!written) throw writeError(s.path, error);
        return {};
    }
    // Closed first: a file open without shared deletion cannot be moved.
    const bool flushed = ::FlushFileBuffers(s.temporary) != 0;
    const DWORD flushError = ::GetLastError();
    ::CloseHandle(s.temporary);
    // Keeps ~State from closing the handle a second time.
    s.temporary = INVALID_HANDLE_VALUE;
    // The target is still untouched here, and ~State deletes the temporary.
    if (!flushed) throw writeError(s.path, flushError);
    if (!::MoveFileExA(s.temporaryPath.c_str(), s.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw writeError(s.path, ::GetLastError());
    }
    // The temporary now bears the target's name, so ~State has nothing left to delete.
    s.temporaryPath.clear();
    return {};
}

}  // namespace kelvarion::base
