// The command's side of PDF stamping: finds the module that does it, loads
// it for the one call and passes the job over.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_error.h"
#include "pdf_stamp.h"

namespace kelvarion::cli {

namespace {

namespace fs = std::filesystem;

// Where the module may lie: next to the command (the build tree), then
// where the install puts it, relative to the installed command.
std::vector<fs::path> moduleCandidates() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path directory = error ? fs::path(".") : self.parent_path();
    return {directory / kPdfStampModule,
            (directory / KELVARION_PDF_STAMP_MODULE_DIR / kPdfStampModule).lexically_normal()};
}

class Module {
public:
    explicit Module(const fs::path& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            const char* reason = dlerror();
            throw OperationError("cannot load the PDF stamping module " + path.string() + ": " +
                                 (reason != nullptr ? reason : "unknown error"));
        }
    }
    ~Module() { dlclose(handle_); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    PdfStampEntry* entry(const fs::path& path) const {
        void* symbol = dlsym(handle_, kPdfStampEntry);
        if (symbol == nullptr) {
            throw OperationError("the PDF stamping module " + path.string() + " has no " + kPdfStampEntry);
        }
        return reinterpret_cast<PdfStampEntry*>(symbol);
    }

private:
    void* handle_;
};

}  // namespace

void stampPdf(PdfStamp stamp) {
    const std::vector<fs::path> candidates = moduleCandidates();
    const fs::path* found = nullptr;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            found = &candidate;
            break;
        }
    }
    if (found == nullptr) {
        throw OperationError("cannot stamp a PDF: the PDF stamping module is missing (looked for " +
                             candidates[0].string() + " and " + candidates[1].string() + ")");
    }
    const Module module(*found);
    PdfStampCall call;
    call.version = KELVARION_VERSION;
    call.job = &stamp;
    call.warn = &warn;
    module.entry(*found)(&call);
    if (call.failure == kExitBadUsage) throw UsageError(call.message);
    if (call.failure != 0) throw OperationError(call.message);
}

}  // namespace kelvarion::cli
