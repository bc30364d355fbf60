/*
 * Checks how the store's path is built and which directory is derived from it. The storeDirectory
 * cases run on every platform, while the tests of buildStorePath differ: Windows expects the
 * Windows directory, other systems a path taken from XDG_DATA_HOME, HOME or the password database.
 * There a fixture saves both variables, each test changes them and has the path written into a
 * buffer, and the fixture restores them afterwards.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

#include "store/store_path.h"

namespace kelvarion::store {
namespace {

// The directory a store is created in: a bare file name's is the working
// directory, which exists.
TEST(StoreDirectory, OfAPath) {
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"seals.dat", "."}, {"./seals.dat", "."}, {"data/seals.dat", "data"},
        {"/seals.dat", "/"}, {"/srv/a/seals.dat", "/srv/a"}, {"", ""},
    };
    // An empty path must give an empty directory, not ".", so that an unusable store path is not
    // mistaken for a file in the working directory.
    for (const auto& c : cases) EXPECT_EQ(storeDirectory(c.path), c.directory) << c.path;
}

#if defined(_WIN32)

// On Windows the store is ZUMKelvarion.dat in the Windows directory. (The
// environment rules below are Linux's; and a test cannot make the Windows
// directory longer to see a path that does not fit.)
TEST(StorePath, IsTheStoreFileInTheWindowsDirectory) {
    char windows[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryA(windows, MAX_PATH);
    ASSERT_GT(length, 0u);
    char path[kMaxPath] = {};
    buildStorePath(path);
    EXPECT_EQ(std::string(path), std::string(windows) + "\\ZUMKelvarion.dat");
    EXPECT_EQ(storeDirectory(path), windows);
}

TEST(StorePath, JoinsWithOneSeparator) {
    const struct {
        const char* directory;
        const char* expected;
    } cases[] = {
        {"C:\\windows", "C:\\windows\\ZUMKelvarion.dat"},
        {"C:\\", "C:\\ZUMKelvarion.dat"},
        {"D:/data/", "D:/data/ZUMKelvarion.dat"},
    };
    // A separator is added only when the directory does not end in one, and a forward slash counts
    // as well as a backslash.
    for (const auto& c : cases) EXPECT_EQ(joinPath(c.directory, kStoreFileName), c.expected);
}

#else

class StorePath : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            // The flag is kept beside the value because unset and empty variables both save as "",
            // yet TearDown must unset the one and set the other.
            saved_.push_back({name, v ? std::string(v) : std::string(), v != nullptr});
        }
    }
    void TearDown() override {
        for (const auto& s : saved_) {
            if (s.present) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }
    struct Saved {
        const char* name;
        std::string value;
        bool present;
    };
    std::vector<Saved> saved_;
    char path_[kMaxPath] = {};
};

TEST_F(StorePath, FollowsXdgThenHome) {
    // An empty or relative XDG_DATA_HOME counts as unset and falls back to HOME, and a trailing
    // slash on either adds no second separator.
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data", "/home/u", "/data/kelvarion/ZUMKelvarion.dat"},
        {"/data/", "/home/u", "/data/kelvarion/ZUMKelvarion.dat"},
        {"", "/home/u", "/home/u/.local/share/kelvarion/ZUMKelvarion.dat"},
        {nullptr, "/home/u/", "/home/u/.local/share/kelvarion/ZUMKelvarion.dat"},
        {"relative/dir", "/home/u", "/home/u/.local/share/kelvarion/ZUMKelvarion.dat"},
        {"/", "/home/u", "/kelvarion/ZUMKelvarion.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        buildStorePath(path_);
        EXPECT_STREQ(path_, c.expected);
    }
    // path_ still holds the result of the last case, "/", so a case added after it would change
    // what is expected here.
    EXPECT_EQ(storeDirectory(path_), "/kelvarion");
}

TEST_F(StorePath, WithoutHomeUsesThePasswordDatabase) {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    buildStorePath(path_);
    const std::string path = path_;
    ASSERT_FALSE(path.empty());
    // The home directory depends on the machine, so only the ending is compared. With "/root" the
    // 40-character suffix is found at 5, and the whole path is 45 long: 45 - 40 = 5.
    EXPECT_EQ(path.rfind("/.local/share/kelvarion/ZUMKelvarion.dat"),
              path.size() - std::string("/.local/share/kelvarion/ZUMKelvarion.dat").size());
}

TEST_F(StorePath, APathThatDoesNotFitLeavesTheStoreUnusable) {
    // 1 + 240 + 27 = 268 bytes, more than the 259 that still fit below. The path must come out
    // empty rather than cut short, since a cut path would name some other file.
    setenv("XDG_DATA_HOME", ("/" + std::string(240, 'd')).c_str(), 1);
    buildStorePath(path_);
    EXPECT_STREQ(path_, "");
    EXPECT_EQ(storeDirectory(path_), "");
    // Just short enough: 1 + 231 + "/kelvarion/ZUMKelvarion.dat" (27) = 259 bytes.
    setenv("XDG_DATA_HOME", ("/" + std::string(231, 'd')).c_str(), 1);
    buildStorePath(path_);
    EXPECT_EQ(std::string(path_).size(), 259u);
}

#endif

}  // namespace
}  // namespace kelvarion::store
