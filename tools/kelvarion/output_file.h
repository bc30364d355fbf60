// Output files that appear whole or not at all: everything is written to a
// temporary file in the same directory, which replaces the destination only
// once it is complete. A failed or abandoned write leaves nothing behind.
#pragma once

#include <cstdio>
#include <string>

namespace kelvarion::cli {

class OutputFile {
public:
    // Creates the temporary file next to `path`; OperationError if the
    // directory cannot be written.
    explicit OutputFile(std::string path);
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
    // Closes (if not yet closed) and moves the temporary file onto the destination.
    void commit();

private:
    std::string path_;
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

// Writes `text` to `path`, or to standard output for "-".
void writeTextOutput(const std::string& path, const std::string& text);

// Flushes standard output; OperationError if what was written is lost.
void finishStandardOutput();

}  // namespace kelvarion::cli
