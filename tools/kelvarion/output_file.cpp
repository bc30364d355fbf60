/*
 * Writes output through a temporary file made beside the destination and renamed over it on
 * commit, so readers of the path do not see half-written content. The calls run in order:
 * construct, fill through stream() or the released path, optionally close(), then commit(). An
 * object destroyed without a commit removes its temporary file.
 */
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli_error.h"

namespace kelvarion::cli {

namespace {

OperationError writeError(const std::string& path, int error) {
    return OperationError("cannot write " + inQuotes(path) + ": " + std::strerror(error));
}

// The permissions a new file gets under the current umask.
mode_t newFileMode() {
    // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    std::error_code error;
    if (std::filesystem::is_directory(path_, error)) {
        throw OperationError("cannot write " + inQuotes(path_) + ": it is a directory");
    }
    const std::filesystem::path destination(path_);
    std::filesystem::path directory = destination.parent_path();
    if (directory.empty()) directory = ".";
    // "out/seal.png" gives "out/.seal.png.XXXXXX": the same directory, as rename() cannot cross
    // file systems.
    std::string hidden = ".";
    hidden.append(destination.filename().string()).append(".XXXXXX");
    const std::string pattern = (directory / hidden).string();
    // mkstemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) throw writeError(path_, errno);
    temporaryPath_ = name.data();
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        // The destructor does not run when a constructor throws, so the cleanup is done here, with
        // errno saved before those calls can change it.
        const int saved = errno;
        ::close(fd);
        unlink(temporaryPath_.c_str());
        throw writeError(path_, saved);
    }
}

OutputFile::~OutputFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!committed_) unlink(temporaryPath_.c_str());
}

const std::string& OutputFile::releaseToPath() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    return temporaryPath_;
}

void OutputFile::close() {
    if (stream_ != nullptr) {
        const bool failed = std::fflush(stream_) != 0 || std::ferror(stream_) != 0;
        const int saved = errno;
        const bool closeFailed = std::fclose(stream_) != 0;
        stream_ = nullptr;
        if (failed || closeFailed) throw writeError(path_, saved != 0 ? saved : EIO);
    }
}

void OutputFile::commit() {
    close();
    // mkstemp made the file private; the result gets the usual permissions.
    if (chmod(temporaryPath_.c_str(), newFileMode()) != 0 ||
        std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        throw writeError(path_, errno);
    }
    // Set last: after a failure above, the destructor still removes the temporary file.
    committed_ = true;
}

void writeTextOutput(const std::string& path, const std::string& text) {
    if (path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            throw OperationError("cannot write to standard output");
        }
        return;
    }
    OutputFile file(path);
    // A short write sets the stream's error flag, which close() checks inside commit().
    std::fwrite(text.data(), 1, text.size(), file.stream());
    file.commit();
}

void finishStandardOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw OperationError(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
}

}  // namespace kelvarion::cli
