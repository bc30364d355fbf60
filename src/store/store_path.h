// Where the template store lives: $XDG_DATA_HOME/kelvarion/ZUMKelvarion.dat,
// else $HOME/.local/share/kelvarion/..., else the account's home directory
// from the password database. The library builds its store path once, at
// load; every store operation takes the path it works on.
#pragma once

#include <cstddef>
#include <string>

namespace kelvarion::store {

inline constexpr std::size_t kMaxPath = 260;
inline constexpr const char* kStoreFileName = "ZUMKelvarion.dat";

// Writes the store's full path, built from the environment as it is now,
// into `path`; "" when no directory can be found or the path does not fit
// in kMaxPath bytes, and the store is then unusable.
void buildStorePath(char (&path)[kMaxPath]);

// The directory of a store path (the path without its file name), "." for
// a bare file name, "" for an unusable (empty) path.
std::string storeDirectory(const char* storePath);

// Joins a directory and a file name with one '/' between them.
std::string joinPath(const std::string& directory, const char* name);

}  // namespace kelvarion::store
