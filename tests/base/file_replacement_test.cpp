// The one rule every writer of the library puts its files in place by:
// what each kind of target gets, targets with several names, a full disk
// (RLIMIT_FSIZE in a child), kills in the middle of writes, and the
// leftovers of killed runs removed by the next write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file_replacement.h"
#include "support/forked_child.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using kelvarion::base::FileError;
using kelvarion::base::FileReplacement;
using kelvarion::base::LinkedFiles;
using kelvarion::base::replaceFile;

std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void replace(const fs::path& path, const std::string& bytes, LinkedFiles linked = LinkedFiles::ReplaceName) {
    replaceFile(path.string(), bytes.data(), bytes.size(), linked);
}

// The files of the directory whose names say they are the library's
// temporaries or backups.
std::vector<std::string> temporaries(const fs::path& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".kelvarion-") != std::string::npos) found.push_back(name);
    }
    return found;
}

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kelvarion::test::makeScratchDirectory("kelvarion-replace");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(FileReplacementTest, PutsTheNewContentInPlaceByWhatTheTargetIs) {
    // A file of its own, kept with its permissions and replaced by a new one.
    writeBytes(dir_ / "own", "old");
    ::chmod((dir_ / "own").c_str(), 0640);
    struct stat before {};
    ::stat((dir_ / "own").c_str(), &before);
    replace(dir_ / "own", "new content");
    struct stat after {};
    ::stat((dir_ / "own").c_str(), &after);
    EXPECT_EQ(readBytes(dir_ / "own"), "new content");
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);

    // Nothing there yet: made with the umask's permissions.
    const mode_t mask = ::umask(022);
    replace(dir_ / "made", "made");
    ::umask(mask);
    struct stat made {};
    ::stat((dir_ / "made").c_str(), &made);
    EXPECT_EQ(made.st_mode & 07777, 0644u);

    // A link is followed, a dangling one gets its target.
    writeBytes(dir_ / "target", "old");
    fs::create_symlink("target", dir_ / "link");
    fs::create_symlink("nowhere", dir_ / "dangling");
    replace(dir_ / "link", "through the link");
    replace(dir_ / "dangling", "made through the link");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(readBytes(dir_ / "target"), "through the link");
    EXPECT_EQ(readBytes(dir_ / "nowhere"), "made through the link");

    // A FIFO stays a FIFO and gets the content; a device is written to.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = readBytes(dir_ / "fifo"); });
    replace(dir_ / "fifo", "through the FIFO");
    reader.join();
    EXPECT_EQ(read, "through the FIFO");
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    replace("/dev/null", "nothing");

    // A directory is refused, naming it.
    fs::create_directory(dir_ / "folder");
    try {
        replace(dir_ / "folder", "x");
        ADD_FAILURE() << "a directory was written";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write \"" + (dir_ / "folder").string() + "\": it is a directory");
    }
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(FileReplacementTest, ATargetWithSeveralNamesIsReplacedUnderOneOrCopiedIntoAll) {
    writeBytes(dir_ / "a", "old");
    fs::create_hard_link(dir_ / "a", dir_ / "b");
    const kelvarion::base::Replaced replaced = replaceFile((dir_ / "a").string(), "new", 3);
    EXPECT_EQ(readBytes(dir_ / "a"), "new");
    EXPECT_EQ(readBytes(dir_ / "b"), "old");
    EXPECT_TRUE(replaced.otherNamesKeptOld);
    EXPECT_EQ(replaced.notice, "\"" + (dir_ / "a").string() +
                                   "\" had 2 names (hard links): it was replaced under this one, and the other name "
                                   "keeps the old file");

    // Into the file itself: every name sees it, the file is the same one.
    writeBytes(dir_ / "c", std::string(5000, 'o'));
    fs::create_hard_link(dir_ / "c", dir_ / "d");
    fs::create_hard_link(dir_ / "c", dir_ / "e");
    struct stat before {};
    ::stat((dir_ / "c").c_str(), &before);
    for (const std::string& content : {std::string("shorter"), std::string(9000, 'n')}) {
        const kelvarion::base::Replaced copied =
            replaceFile((dir_ / "c").string(), content.data(), content.size(), LinkedFiles::CopyInto);
        EXPECT_FALSE(copied.otherNamesKeptOld);
        EXPECT_EQ(readBytes(dir_ / "d"), content);
        EXPECT_EQ(readBytes(dir_ / "e"), content);
    }
    struct stat after {};
    ::stat((dir_ / "c").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 3u);
    EXPECT_TRUE(temporaries(dir_).empty());
}

// In a child whose files may not pass 4096 bytes (SIGXFSZ ignored, so a
// write past it fails with EFBIG), as a full disk makes them fail.
int withSmallFiles(const std::function<int()>& body) {
    return kelvarion::test::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
        return body();
    });
}

TEST_F(FileReplacementTest, AFullDiskLeavesTheOldFileUnderEveryName) {
    struct Case {
        const char* label;
        bool exists;
        bool linked;
        LinkedFiles mode;
    };
    const Case cases[] = {
        {"a new file", false, false, LinkedFiles::ReplaceName},
        {"a file of one name", true, false, LinkedFiles::ReplaceName},
        {"a linked file, its name replaced", true, true, LinkedFiles::ReplaceName},
        {"a linked file, copied into", true, true, LinkedFiles::CopyInto},
    };
    const std::string old(1000, 'o');
    const std::string big(8000, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path target = dir_ / "out.png";
        fs::remove(target);
        fs::remove(dir_ / "other");
        if (c.exists) writeBytes(target, old);
        if (c.linked) fs::create_hard_link(target, dir_ / "other");
        const int result = withSmallFiles([&] {
            try {
                replace(target, big, c.mode);
                return 1;
            } catch (const FileError& error) {
                // The path and the cause.
                const std::string expected = "cannot write \"" + target.string() + "\": ";
                return std::string(error.what()).rfind(expected, 0) == 0 &&
                               std::string(error.what()).find("File too large") != std::string::npos
                           ? 0
                           : 2;
            }
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fs::exists(target), c.exists);
        if (c.exists) {
            EXPECT_EQ(readBytes(target), old);
        }
        if (c.linked) {
            EXPECT_EQ(readBytes(dir_ / "other"), old);
        }
        EXPECT_TRUE(temporaries(dir_).empty());
    }
}

TEST_F(FileReplacementTest, AKilledWriteLeavesTheOldOrTheNewFileAndTheNextWriteTidiesUp) {
    // Two contents of different sizes, written in turn by a child killed at
    // a random moment; after each kill every name holds one of them whole
    // once the next write to the same place has looked (it puts back a copy
    // into the file that was cut short), and nothing of the killed run
    // stays.
    const std::string contents[] = {std::string(3 << 20, 'a'), std::string(2 << 20, 'b')};
    std::mt19937 random(20260101);
    for (const LinkedFiles mode : {LinkedFiles::ReplaceName, LinkedFiles::CopyInto}) {
        SCOPED_TRACE(mode == LinkedFiles::CopyInto ? "copied into the linked file" : "the name replaced");
        const fs::path target = dir_ / "out.pdf";
        writeBytes(target, contents[0]);
        fs::remove(dir_ / "other");
        if (mode == LinkedFiles::CopyInto) fs::create_hard_link(target, dir_ / "other");
        // How long one write takes here, to spread the kills over it.
        const auto start = std::chrono::steady_clock::now();
        replace(target, contents[1], mode);
        replace(target, contents[0], mode);
        const auto write = (std::chrono::steady_clock::now() - start) / 2;
        for (int kill = 0; kill < 40; ++kill) {
            kelvarion::test::Child writer([&] {
                for (int i = 0;; ++i) replace(target, contents[i % 2], mode);
            });
            ASSERT_TRUE(writer.started());
            std::this_thread::sleep_for(write * std::uniform_real_distribution<double>(0.2, 3.0)(random));
            writer.kill();
            {
                // The next write looks, and is given up (its new content
                // never goes in).
                FileReplacement next(target.string(), mode);
            }
            const std::string now = readBytes(target);
            EXPECT_TRUE(now == contents[0] || now == contents[1]) << "kill " << kill << ": " << now.size() << " bytes";
            if (mode == LinkedFiles::CopyInto) {
                EXPECT_EQ(readBytes(dir_ / "other"), now) << "kill " << kill;
            }
            EXPECT_TRUE(temporaries(dir_).empty()) << "kill " << kill << ": " << temporaries(dir_)[0];
        }
    }
}

TEST_F(FileReplacementTest, RemovesOnlyTheLeftoversThatNobodyHolds) {
    writeBytes(dir_ / "seal.png", "old");
    writeBytes(dir_ / ".seal.png.kelvarion-AbC123", "left by a killed run");
    writeBytes(dir_ / ".seal.png.kelvarion-XyZ789", "being written");
    writeBytes(dir_ / ".other.png.kelvarion-AbC123", "another file's");
    const int held = ::open((dir_ / ".seal.png.kelvarion-XyZ789").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    replace(dir_ / "seal.png", "new");
    EXPECT_FALSE(fs::exists(dir_ / ".seal.png.kelvarion-AbC123"));
    EXPECT_TRUE(fs::exists(dir_ / ".seal.png.kelvarion-XyZ789"));
    EXPECT_TRUE(fs::exists(dir_ / ".other.png.kelvarion-AbC123"));
    // Every target's at once, for files that will not be written again.
    writeBytes(dir_ / ".seal.png.kelvarion-old-1f-AbC123", "a copy's backup, for its target to put back");
    EXPECT_EQ(kelvarion::base::removeAllAbandonedTemporaries(dir_.string()), 1u);
    EXPECT_FALSE(fs::exists(dir_ / ".other.png.kelvarion-AbC123"));
    EXPECT_TRUE(fs::exists(dir_ / ".seal.png.kelvarion-XyZ789"));
    EXPECT_TRUE(fs::exists(dir_ / ".seal.png.kelvarion-old-1f-AbC123"));
    ::close(held);
}

}  // namespace
