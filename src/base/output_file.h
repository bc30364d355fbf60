// Output files that appear whole or not at all: everything is written to a
// temporary file first, and the destination is touched only once it is
// complete. A failed or abandoned write leaves nothing behind.
//
// What the destination is decides how it is written, as `cp` does:
//   - nothing yet: the temporary file, in the same directory, is renamed
//     into place with the permissions the umask gives a new file;
//   - a regular file: replaced the same way, keeping its permissions (and
//     its owner and group where the process may set them);
//   - a symbolic link: followed (a chain of them too), and its target
//     written as above; a dangling link gets its target created;
//   - a device, FIFO or socket, or a regular file with more than one name
//     (hard links): written through, opened and filled in place, so a
//     device stays the device and every name of the file sees the new data;
//   - a directory, or a file this process may not write: an error.
// A writable file in a directory where no temporary file can be made is
// written through as well.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace kelvarion::base {

// A file that could not be written: the message names the path and the
// cause ("cannot write \"out.pdf\": No space left on device").
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    // Looks at `path` and creates the temporary file; FileError if the path
    // is a directory or cannot be written.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The stream onto the temporary file.
    std::FILE* stream() { return stream_; }
    // Flushes, checks and closes the stream, then puts the data at the
    // destination; FileError when any of it fails.
    void commit();

private:
    void close();
    void replaceDestination();
    void writeThrough();

    std::string path_;         // as given, for messages
    std::string destination_;  // the path after following symbolic links
    bool inPlace_ = false;     // write through instead of replacing
    mode_t permissions_ = 0;
    uid_t owner_ = static_cast<uid_t>(-1);  // -1: a new file, leave as created
    gid_t group_ = static_cast<gid_t>(-1);
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

}  // namespace kelvarion::base
