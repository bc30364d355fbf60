// The store path on Windows: ZUMKelvarion.dat in the Windows directory.
#include <windows.h>

#include <cstring>

#include "store/store_path.h"

namespace kelvarion::store {

// Asks Windows for its directory and appends the file name; an unusable answer leaves the path
// zeroed, hence empty.
std::string joinPath(const std::string& directory, const char* name) {
    if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) {
        return directory + name;
    }
    return directory + "\\" + name;
}

void buildStorePath(char (&storePath)[kMaxPath]) {
    std::memset(storePath, 0, sizeof storePath);
    char directory[kMaxPath] = {};
    const UINT length = ::GetWindowsDirectoryA(directory, sizeof directory);
    // 0 is a failed call; for a buffer too small the return is the size needed, and directory then
    // holds no usable path.
    if (length == 0 || length >= sizeof directory) return;
    const std::string path = joinPath(directory, kStoreFileName);
    if (path.size() + 1 > kMaxPath) return;
    std::memcpy(storePath, path.c_str(), path.size() + 1);
}

}  // namespace kelvarion::store
