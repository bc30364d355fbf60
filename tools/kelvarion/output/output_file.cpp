/*
 * Sends finished bytes either to standard output or to the library's file writer, turning failures
 * into OperationError. The --keep-links choice is process-wide state, so it must be set before the
 * writes it should affect.
 */
#include "output/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/errors.h"
#include "cli/interface_context.h"
#include "kelvarion_seal.h"

namespace kelvarion::cli {

namespace {

bool g_intoLinks = false;

}  // namespace

void setOutputIntoLinks(bool intoLinks) { g_intoLinks = intoLinks; }

bool outputIntoLinks() { return g_intoLinks; }

void writeOutput(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        // Cleared so that a stale errno is not reported as the cause of a short write.
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            const int error = errno;
            throw OperationError(std::string("cannot write to standard output") +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
        }
        // The bytes may still sit in stdio's buffer; finishStandardOutput() shows whether they got
        // out.
        return;
    }
    kelvarion_context* const context = interfaceContext();
    uint32_t notices = 0;
    if (kelvarion_file_write(context, path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             g_intoLinks ? KELVARION_WRITE_INTO_LINKS : 0, &notices) != KELVARION_OK) {
        throw OperationError(interfaceMessage());
    }
    // The write has succeeded by now, so this only warns.
    if ((notices & KELVARION_NOTICE_OTHER_NAMES_KEPT) != 0) {
        warn(std::string(kelvarion_context_notice(context)) +
             " (--keep-links writes the new content into the file, under every name)");
    }
}

void finishStandardOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw OperationError(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
}

}  // namespace kelvarion::cli
