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
#include <memory>
#include <string>

namespace kelvarion::cli {

class OutputFile {
public:
    // Looks at `path` and creates the temporary file; OperationError if the
    // path is a directory or cannot be written.
    explicit OutputFile(std::string path);
    // A file in the temporary directory that is never committed, for data
    // that has to pass through a file on its way elsewhere.
    struct Scratch {};
    explicit OutputFile(Scratch);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The stream onto the temporary file.
    std::FILE* stream() { return stream_; }
    // For writers that open the file by name: closes our stream and gives the
    // temporary file's path.
    const std::string& releaseToPath();
    // Flushes, checks and closes the stream, keeping the temporary file: for
    // a set of files that should all appear or none, each is closed as it is
    // written and all are committed at the end.
    void close();
    // Closes (if not yet closed) and puts the data at the destination.
    void commit();

private:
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

// Writes `text` to `path`, or to standard output for "-".
void writeTextOutput(const std::string& path, const std::string& text);

// Flushes standard output; OperationError if what was written is lost.
void finishStandardOutput();

}  // namespace kelvarion::cli
