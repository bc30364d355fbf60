#include "cli/store_problem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/errors.h"
#include "cli/interface_context.h"
#include "kelvarion_seal.h"

namespace kelvarion::cli {
namespace {

namespace fs = std::filesystem;

std::string reason(int error) { return std::strerror(error); }

std::string linkTarget(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : " (to " + inQuotes(target.string()) + ")";
}

// What is wrong with `path` as an entry that must be a directory (or, with
// `directory` false, a regular file), or an empty string. `missing` is set
// when nothing is there.
std::string entryProblem(const fs::path& path, bool directory, bool& missing) {
    missing = false;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
        if (errno == ENOENT) {
            missing = true;
            return {};
        }
        return inQuotes(path.string()) + ": " + reason(errno);
    }
    struct stat target = entry;
    if (S_ISLNK(entry.st_mode) && ::stat(path.c_str(), &target) != 0) {
        if (errno == ENOENT) return inQuotes(path.string()) + " is a link to nothing" + linkTarget(path);
        return inQuotes(path.string()) + ": " + reason(errno);
    }
    if (directory && !S_ISDIR(target.st_mode)) return inQuotes(path.string()) + " is not a directory";
    if (!directory && !S_ISREG(target.st_mode)) return inQuotes(path.string()) + " is not a regular file";
    return {};
}

// Whether a process may make an entry in `directory`.
std::string creationProblem(const fs::path& directory, const fs::path& made, const char* what) {
    if (::access(directory.c_str(), W_OK | X_OK) == 0) return {};
    return std::string("cannot create ") + what + " " + inQuotes(made.string()) + ": " + reason(errno);
}

}  // namespace

std::string storeProblem(const std::string& storePath, StoreUse use) {
    const bool writing = use == StoreUse::Write;
    const fs::path store(storePath);

    // The directories, from the top down: the first one that is not a
    // directory, or the first missing one when it cannot be made.
    std::vector<fs::path> directories;
    for (fs::path p = store.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        directories.push_back(p);
    }
    std::reverse(directories.begin(), directories.end());
    for (const fs::path& directory : directories) {
        bool missing = false;
        std::string problem = entryProblem(directory, true, missing);
        if (!problem.empty()) return problem;
        if (missing) return writing ? creationProblem(directory.parent_path(), directory, "the directory") : "";
        if (::access(directory.c_str(), X_OK) != 0) return inQuotes(directory.string()) + ": " + reason(errno);
    }

    bool missing = false;
    if (std::string problem = entryProblem(store, false, missing); !problem.empty()) return problem;
    if (missing) return writing ? creationProblem(store.parent_path(), store, "the template store") : "";
    if (::access(store.c_str(), writing ? R_OK | W_OK : R_OK) != 0) return inQuotes(storePath) + ": " + reason(errno);

    // The journal of a write: a regular file, when there is one.
    const std::string journal = storePath + ".journal";
    bool noJournal = false;
    if (std::string problem = entryProblem(journal, false, noJournal); !problem.empty() && !noJournal) {
        return problem + ", where the store keeps its journal";
    }

    return {};
}

void throwIfStoreProblem(const std::string& storePath, StoreUse use) {
    const std::string problem = storeProblem(storePath, use);
    if (!problem.empty()) throw OperationError(problem);
}

std::string storeLocation() {
    uint8_t* data = nullptr;
    std::size_t size = 0;
    if (kelvarion_template_default_store(interfaceContext(), &data, &size) != KELVARION_OK) {
        throw OperationError(interfaceMessage());
    }
    std::string path(reinterpret_cast<const char*>(data), size);
    kelvarion_bytes_free(data);
    return path;
}

}  // namespace kelvarion::cli
