// The few file operations the store makes, over the platform's own calls:
// POSIX descriptors on Linux (platform_file_posix.cpp), Windows handles
// with the Windows file calls on Windows (platform_file_windows.cpp).
// Every operation reports failure in its result; none throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvarion::store {

class File {
public:
    // Why an open gave no file.
    enum class Failure { None, Missing, Exists, Other };

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // An existing file, for reading or for reading and writing.
    static File openExisting(const char* path, bool writable, Failure* failure = nullptr);
    // A new file for reading and writing, only readable by its owner; fails
    // (Failure::Exists) when the path names anything already.
    static File createNew(const char* path, Failure* failure = nullptr);

    explicit operator bool() const { return valid(); }
    bool valid() const;

    // Waits for a shared (reading) or exclusive (writing) lock on the whole
    // file, held until it is closed. Every store operation takes one, so
    // processes sharing a store never interleave their records.
    bool lock(bool exclusive);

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
    // Whether it is a directory (which the store never copies).
    bool isDirectory() const;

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

// Flushes a directory's entries after a file in it was created or renamed,
// where the platform asks for it (not on Windows).
void syncDirectory(const std::string& directory);

// The directory of a path ("." when it has none).
std::string directoryOf(const std::string& path);

// The file a path names: a symbolic link is followed, as copying onto a link
// writes the file it points to.
std::string resolvedPath(const std::string& path);

bool removeFile(const char* path);

// A new file beside a destination that is renamed over it, atomically, or
// removed with the object.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& directory);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return file_.valid(); }
    File& file() { return file_; }
    // Closes the file and renames it over `destination` (replacing it, and
    // through to the disk where the platform offers that).
    bool replace(const std::string& destination);

private:
    std::string path_;
    File file_;
};

}  // namespace kelvarion::store
