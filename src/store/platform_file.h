// The few file operations the store makes, over the platform's own calls:
// POSIX descriptors on Linux (platform_file_posix.cpp), Windows handles
// with the Windows file calls on Windows (platform_file_windows.cpp).
// Every operation reports failure in its result; none throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvarion::store {

class File {
public:
    // Why an open gave no file. NotRegular: the path names something
    // other than a regular file (a directory, a device, a FIFO, a socket).
    enum class Failure { None, Missing, Exists, NotRegular, Other };

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // An existing regular file, for reading or for reading and writing.
    // Anything else is refused (Failure::NotRegular) without waiting: the
    // open does not block on a FIFO without a writer, and nothing is read
    // from or written to a device.
    static File openExisting(const char* path, bool writable, Failure* failure = nullptr);
    // A new file for reading and writing, only readable by its owner; fails
    // (Failure::Exists) when the path names anything already.
    static File createNew(const char* path, Failure* failure = nullptr);

    explicit operator bool() const { return valid(); }
    bool valid() const;

    // Waits for a shared (reading) or exclusive (writing) lock on the whole
    // file, held until it is closed, but not past `deadline`: false when the
    // lock is still held by another at that moment (errno EWOULDBLOCK
    // then), or on an error. Every
    // store operation takes one, so processes sharing a store never
    // interleave their records, and a process that hangs holding one
    // stalls the others only for a while.
    bool lock(bool exclusive, std::chrono::steady_clock::time_point deadline);

    // Reads up to `size` bytes at `offset`: the count read (less only at the
    // end of the file), or -1 on an error.
    int64_t readAt(void* buffer, std::size_t size, int64_t offset) const;
    // Writes all `size` bytes at `offset`; false on any error.
    bool writeAt(const void* buffer, std::size_t size, int64_t offset);
    // Appends all `size` bytes at the current end of what was written by
    // appendAll so far (from the start of a new file).
    bool appendAll(const void* buffer, std::size_t size);
    // Puts the file's data on the disk.
    bool flush();
    // The file's size, -1 on an error.
    int64_t size() const;
    bool truncate(int64_t size);
    // Whether `path` still names this very file (not one renamed over it).
    bool isAt(const char* path) const;

    // Closes it (releasing its lock); false when closing failed. The file is
    // gone afterwards whatever the result.
    bool close();

private:
    friend class TemporaryFile;
    // A descriptor on Linux; on Windows a HANDLE's value
    // (INVALID_HANDLE_VALUE is -1).
#if defined(_WIN32)
    using Handle = intptr_t;
#else
    using Handle = int;
#endif
    static constexpr Handle kNone = -1;
    explicit File(Handle handle) : handle_(handle) {}

    Handle handle_ = kNone;
    int64_t appended_ = 0;
};

// The platform's separator: '/' on Linux; Windows takes '\' and '/'.
bool isSeparator(char c);

// Creates every missing directory of `directory` (mode 0700 on Linux).
bool ensureDirectory(const std::string& directory);

// Flushes a directory's entries after a file in it was created, renamed or
// removed, where the platform asks for it (not on Windows). False when the
// directory cannot be opened or the flush fails; a file system that does
// not flush directories at all counts as done.
bool syncDirectory(const std::string& directory);

// The directory of a path ("." when it has none).
std::string directoryOf(const std::string& path);

// The file a path names: a symbolic link is followed, as copying onto a link
// writes the file it points to.
std::string resolvedPath(const std::string& path);

bool removeFile(const char* path);

// What a path names, following symbolic links. DanglingLink: a link whose
// target does not exist. Unknown: the path could not be examined (no
// access, no descriptors...).
enum class PathKind { Missing, RegularFile, Directory, Other, DanglingLink, Unknown };
PathKind pathKind(const char* path);

// A new file beside a destination that is renamed over it, atomically, or
// removed with the object. Its name is the destination's with a prefix
// and a random suffix (".NAME.kelvarion-XXXXXX"), and it is held so that
// others can tell it is in use: creating one first removes every such file
// of the same destination that nobody holds, the leftovers of a process
// that was killed while it copied.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& destination);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return file_.valid(); }
    File& file() { return file_; }
    // Flushes the file, renames it over the destination (replacing it, and
    // through to the disk where the platform offers that) and closes it.
    bool replace();

private:
    std::string destination_;
    std::string path_;
    File file_;
};

}  // namespace kelvarion::store
