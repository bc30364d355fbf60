// Where the template store lives: $XDG_DATA_HOME/kelvarion/ZUMKelvarion.dat,
// else $HOME/.local/share/kelvarion/..., else the account's home directory
// from the password database. Built once, at load.
#pragma once

#include <cstddef>
#include <string>

namespace kelvarion::frame {

inline constexpr std::size_t kMaxPath = 260;
inline constexpr const char* kStoreFileName = "ZUMKelvarion.dat";

// The store's full path, or "" when no directory could be found or the path
// does not fit in kMaxPath bytes; the store is then unusable.
extern constinit char g_storePath[kMaxPath];

// Fills g_storePath from the environment as it is now.
void buildStorePath();

// The store's directory (g_storePath without its file name), "" if unusable.
std::string storeDirectory();

// Joins a directory and a file name with one '/' between them.
std::string joinPath(const std::string& directory, const char* name);

}  // namespace kelvarion::frame
