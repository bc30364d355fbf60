// The store path on Linux, after the XDG base directory rules.
#include "store/store_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvarion::store {

namespace {

// Finds a base directory by falling through XDG_DATA_HOME, HOME and the password entry, then
// appends the store's subdirectory and file name. An unset variable and an empty one both come
// back as an empty string, which sends the search on to the next source.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string passwordHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives a return of 0 and a null result, so the return value alone
    // does not show success.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr || result->pw_dir == nullptr) {
        return {};
    }
    // pw_dir points into buffer; the returned string copies it before buffer is freed.
    return result->pw_dir;
}

// The data directory of the XDG base directory rules. A relative
// XDG_DATA_HOME is ignored, as those rules require.
std::string dataHome() {
    const std::string xdg = environment("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    std::string home = environment("HOME");
    if (home.empty()) home = passwordHome();
    if (home.empty()) return {};
    return joinPath(joinPath(home, ".local"), "share");
}

}  // namespace

std::string joinPath(const std::string& directory, const char* name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

void buildStorePath(char (&storePath)[kMaxPath]) {
    std::memset(storePath, 0, sizeof storePath);
    const std::string base = dataHome();
    if (base.empty()) return;
    const std::string path = joinPath(joinPath(base, "kelvarion"), kStoreFileName);
    // The + 1 counts the ending zero: 259 characters fit, 260 leave the path empty.
    if (path.size() + 1 > kMaxPath) return;
    std::memcpy(storePath, path.c_str(), path.size() + 1);
}


}  // namespace kelvarion::store
