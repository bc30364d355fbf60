/*
 * Gives the stamping code one stdio stream to read and one to write, whether the job names paths
 * or holds bytes in memory. Reads by offset and sequential reads move the same file position, so a
 * sequential reader must rewind first. Output gathers in a replacement file or a growing memory
 * buffer, and a memory result reaches the job only in commit, which closes that stream and so
 * comes after the last write.
 */
#include "document/stamping/document_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

InputDocument::InputDocument(const StampJob& job) {
    if (job.inMemory()) {
        name_ = description_ = "the document";
        size_ = static_cast<long long>(job.inputSize);
        // fmemopen refuses an empty buffer; an empty document is read from
        // no bytes at all.
        static const uint8_t nothing = 0;
        // The stream is opened for reading only, so casting away const lets nothing write to the
        // caller's bytes. They are not copied here and must outlive this object.
        file_ = fmemopen(const_cast<uint8_t*>(job.inputSize == 0 ? &nothing : job.inputData),
                         job.inputSize == 0 ? 1 : job.inputSize, "rb");
        // Steps past the one filler byte, so that the first sequential read of an empty document
        // finds the end and not a zero byte.
        if (job.inputSize == 0 && file_ != nullptr) std::fseek(file_, 1, SEEK_SET);
        if (file_ == nullptr) throw std::bad_alloc();
        return;
    }
    name_ = "\"" + job.inputPath + "\"";
    description_ = job.inputPath;
    errno = 0;
    file_ = std::fopen(job.inputPath.c_str(), "rb");
    if (file_ == nullptr) {
        stampFailure(KELVARION_ERROR_IO, "input: cannot read " + name_ + ": " + std::strerror(errno));
    }
    if (std::fseek(file_, 0, SEEK_END) != 0 || (size_ = std::ftell(file_)) < 0) {
        // Saved before fclose, which may change errno. The file is closed here because the
        // destructor does not run when a constructor throws.
        const int error = errno;
        std::fclose(file_);
        stampFailure(KELVARION_ERROR_IO, "input: cannot read " + name_ + ": " + std::strerror(error));
    }
    std::rewind(file_);
}

InputDocument::~InputDocument() {
    if (file_ != nullptr) std::fclose(file_);
}

std::string InputDocument::read(long long offset, std::size_t count) const {
    std::string bytes(count, '\0');
    bytes.resize(readInto(offset, bytes.data(), count));
    return bytes;
}

std::size_t InputDocument::readInto(long long offset, char* buffer, std::size_t count) const {
    // With a size of 0 every offset is refused here, so the filler byte behind an empty document
    // cannot be read.
    if (offset < 0 || offset >= size_ || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, count, file_);
}

void InputDocument::rewind() const {
    if (size_ == 0) {
        std::fseek(file_, 0, SEEK_END);
        return;
    }
    std::rewind(file_);
}

void InputDocument::copyTo(OutputDocument& out) const {
    rewind();
    std::vector<char> buffer(1 << 20);
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0;) out.write(buffer.data(), n);
    if (std::ferror(file_)) stampFailure(KELVARION_ERROR_IO, "input: cannot read " + name_);
}

OutputDocument::OutputDocument(StampJob& job) : job_(job) {
    if (!job.outputPath.empty()) {
        try {
            file_.emplace(job.outputPath,
                          job.copyIntoLinks ? base::LinkedFiles::CopyInto : base::LinkedFiles::ReplaceName);
        } catch (const base::FileError& error) {
            stampFailure(KELVARION_ERROR_IO, std::string("output: ") + error.what());
        }
        stream_ = file_->stream();
        return;
    }
    stream_ = open_memstream(&buffer_, &bufferSize_);
    if (stream_ == nullptr) throw std::bad_alloc();
}

OutputDocument::~OutputDocument() {
    // A file's stream belongs to file_ and is not closed here. A memory stream is closed only if
    // commit has not already done it.
    if (!file_ && stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
}

void OutputDocument::commit() {
    if (file_) {
        base::Replaced replaced;
        try {
            replaced = file_->commit();
        } catch (const base::FileError& error) {
            stampFailure(KELVARION_ERROR_IO, std::string("output: ") + error.what());
        }
        if (replaced.otherNamesKeptOld) job_.outcome.notice(KELVARION_NOTICE_OTHER_NAMES_KEPT, replaced.notice);
        return;
    }
    // buffer_ and bufferSize_ are current only after a flush or a close, so both come before the
    // bytes are copied to the job.
    const bool failed = std::fflush(stream_) != 0 || std::ferror(stream_) != 0;
    std::fclose(stream_);
    // Cleared before the throw below, or the destructor would close the stream a second time.
    stream_ = nullptr;
    if (failed) throw std::bad_alloc();  // a memory stream fails only for want of memory
    job_.outputBytes.assign(buffer_, bufferSize_);
}

void OutputDocument::write(const char* data, std::size_t size) {
    if (size == 0 || std::fwrite(data, 1, size, stream_) == size) return;
    if (!file_) throw std::bad_alloc();
    stampFailure(KELVARION_ERROR_IO,
                 "output: cannot write \"" + job_.outputPath + "\": " + std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace kelvarion::document
