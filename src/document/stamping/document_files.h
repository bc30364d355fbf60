// The document a job stamps and the one it writes, as streams: a file, or
// bytes in memory read and written through the same stdio calls (fmemopen,
// open_memstream), so that QPDF, libpng and libjpeg read and write both
// alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/file_replacement.h"
#include "document/stamp_job.h"

namespace kelvarion::document {

class InputDocument {
public:
    // Opens the job's input; StampError (KELVARION_ERROR_IO) when the file
    // cannot be read.
    explicit InputDocument(const StampJob& job);
    ~InputDocument();
    InputDocument(const InputDocument&) = delete;
    InputDocument& operator=(const InputDocument&) = delete;

    std::FILE* stream() const { return file_; }
    long long size() const { return size_; }
    // Up to `count` bytes from `offset` (fewer at the end).
    std::string read(long long offset, std::size_t count) const;
    // The same into `buffer`: how many were read.
    std::size_t readInto(long long offset, char* buffer, std::size_t count) const;
    // The document as messages name it: "\"in.pdf\"" or "the document".
    const std::string& name() const { return name_; }
    // For QPDF's messages: the path, or "the document".
    const std::string& description() const { return description_; }
    // Rewinds the stream for a reader that starts at the top.
    void rewind() const;
    // Writes the whole document to `out`.
    void copyTo(class OutputDocument& out) const;

private:
    std::FILE* file_ = nullptr;
    long long size_ = 0;
    std::string name_;
    std::string description_;
};

// Where the stamped document goes: a file put in place on commit by the
// library's one rule (base/file_replacement.h), or a buffer whose bytes
// become the job's outputBytes.
class OutputDocument {
public:
    explicit OutputDocument(StampJob& job);
    ~OutputDocument();
    OutputDocument(const OutputDocument&) = delete;
    OutputDocument& operator=(const OutputDocument&) = delete;

    std::FILE* stream() const { return stream_; }
    // Writes `size` bytes; StampError (KELVARION_ERROR_IO) when they do not
    // all go.
    void write(const char* data, std::size_t size);
    // Completes the output: the file replaced (a notice in the job's
    // outcome when its other names keep the old one), or the bytes handed
    // over. StampError (KELVARION_ERROR_IO) when it cannot be written.
    void commit();

private:
    StampJob& job_;
    std::optional<base::FileReplacement> file_;
    std::FILE* stream_ = nullptr;
    char* buffer_ = nullptr;  // open_memstream's
    std::size_t bufferSize_ = 0;
};

}  // namespace kelvarion::document
