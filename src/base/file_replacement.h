// The one way every writer of the library puts a file in place: the new
// content is written whole to a temporary file beside the target, flushed
// (to the system; a copy into a linked file to the disk at each step), and
// only then made the target, so that a full disk, a failing write or a
// process killed at any moment leaves either the old file or the complete
// new one, and nothing else behind.
//
//     base::FileReplacement file("seal.png");     // FileError: a directory, no access
//     file.write(bytes.data(), bytes.size());       // FileError: the disk is full
//     const base::Replaced replaced = file.commit();
//     if (!replaced.notice.empty()) ...             // say it to the user
//
// What the target is decides how it is written:
//   - nothing yet, or a regular file of one name: the temporary file is
//     renamed over it (the new file keeps the old one's permissions, and its
//     owner and group where the process may set them; a new one gets what
//     the umask gives);
//   - a symbolic link: followed (a chain of them too), its target written
//     as above; a dangling link gets its target made;
//   - a regular file of several names (hard links): by default the name is
//     replaced as above and the other names keep the old file, which the
//     notice says; with LinkedFiles::CopyInto the new content is copied into
//     the file itself, so that every name sees it, once the old content is
//     kept in a backup beside it, removed when the copy is complete (a copy
//     a killed process left unfinished is undone from its backup by the
//     next replacement of the same file);
//   - a device, a FIFO or a socket: written through, in one go once the new
//     content is complete (in memory, as it is for a writable file in a
//     directory where no temporary file can be made);
//   - a directory, or a file this process may not write: a FileError.
// Temporary files are named after their target (".NAME.kelvarion-XXXXXX",
// backups ".NAME.kelvarion-old-XXXXXX") and held (flock; a handle without
// shared deletion on Windows) for as long as they are in use: making one
// first removes every one of the same target that nobody holds, the
// leftovers of a killed process. Nothing is ever made in $TMPDIR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace kelvarion::base {

// A file that could not be written: the message names the path and the
// cause ("cannot write \"out.pdf\": No space left on device").
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a target with several names (hard links) gets the new content.
enum class LinkedFiles {
    ReplaceName,  // this name gets a new file; the other names keep the old one
    CopyInto,     // the file itself gets the new content, under every name
};

// What a replacement did that its caller should tell.
struct Replaced {
    bool otherNamesKeptOld = false;  // a linked target's name was replaced
    std::string notice;              // the sentence that says so; empty when nothing
};

class FileReplacement {
public:
    // Looks at `path` and prepares the temporary file (removing leftovers
    // of the same target, undoing a copy left unfinished); FileError when
    // the path is a directory or cannot be written.
    explicit FileReplacement(std::string path, LinkedFiles linked = LinkedFiles::ReplaceName);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Appends to the new content; FileError when it cannot.
    void write(const void* data, std::size_t size);
#if !defined(_WIN32)
    // The new content as a stream, for writers that take one (QPDF,
    // libjpeg); its failures show at commit.
    std::FILE* stream();
#endif
    // Flushes the new content and puts it at the target; FileError when
    // any of it fails, the target then as it was.
    Replaced commit();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The whole new content of `path` in one call.
Replaced replaceFile(const std::string& path, const void* data, std::size_t size,
                     LinkedFiles linked = LinkedFiles::ReplaceName);

// The start of the names of a target's temporary files, ".NAME.kelvarion-"
// (NAME its file name, shortened to leave room in a 255-byte name).
std::string temporaryPrefix(const std::string& target);

#if defined(_WIN32)
// A fresh path for a temporary file of `target`: beside it, the prefix and
// eight random hexadecimal digits (on Linux mkostemp makes the name).
std::string newTemporaryPath(const std::string& target);
#endif

// Removes the temporary files of that prefix in `directory` that nobody
// holds (a live one is held by its maker for as long as it exists).
void removeAbandonedTemporaries(const std::string& directory, const std::string& prefix);

// The same for the temporaries of every target in `directory` (a copy's
// backup is left for its own target's next write, which puts it back); the
// number removed.
std::size_t removeAllAbandonedTemporaries(const std::string& directory);

}  // namespace kelvarion::base
