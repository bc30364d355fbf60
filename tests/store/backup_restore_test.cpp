// Copying the whole store out and taking a copy over as the store.
#include <algorithm>
#include <filesystem>

#include "kelvarion.h"
#include "support/store_fixture.h"

namespace kelvarion::store::testing {
namespace {

using BackupRestoreTest = StoreTest;

// The names in a directory, to catch temporary files left behind.
std::vector<std::string> filesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no set order, so the names are sorted to let a test
    // compare them with a list written out in alphabetical order.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the shape saved under a name, or 0 when the load fails. A test must therefore save with a
// nonzero shape, or a missing template would look like a found one. The other outputs are only
// there because the call takes them.
int32_t loadShape(const char* name) {
    int32_t shape = 0;
    char face[64], t1[512], t2[512], t3[512];
    double m[20];
    uint32_t emblem, colour, dpi;
    if (LoadFromTemplate(&shape, name, face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5],
                         &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14],
                         &m[15], &m[16], &m[17], &m[18], &m[19], &emblem, &colour, &dpi) != 1) {
        return 0;
    }
    return shape;
}

TEST_F(BackupRestoreTest, BackupWithoutStoreFails) {
    const std::filesystem::path copy = root() / "copy.dat";
    EXPECT_EQ(BackupTemplate(copy.string().c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(copy));
    // With a file already at the destination, a failed backup must neither empty nor remove it:
    // the two bytes have to survive.
    writeBytes(copy, {7, 7});
    EXPECT_EQ(BackupTemplate(copy.string().c_str()), 0);
    EXPECT_EQ(readBytes(copy), (std::vector<uint8_t>{7, 7}));
    EXPECT_EQ(BackupTemplate(nullptr), 0);
}

TEST_F(BackupRestoreTest, BackupReplacesDestinationWithTheStore) {
    ASSERT_EQ(save("a", 1), 1);
    ASSERT_EQ(save("b", 2), 1);
    const std::filesystem::path copy = root() / "copy.dat";
    // Five records of filler against two saved ones: if the copy were written over the start of
    // the file without cutting it, three records of 0xEE would remain and the comparison below
    // would fail.
    writeBytes(copy, std::vector<uint8_t>(5 * kRecordSize, 0xEE));  // longer than the store
#if !defined(_WIN32)
    // Starts with wider permissions than expected afterwards, so that 0600 cannot simply be left
    // over from the old file.
    std::filesystem::permissions(copy, std::filesystem::perms(0644));
#endif
    ASSERT_NE(BackupTemplate(copy.string().c_str()), 0);
    EXPECT_EQ(readBytes(copy), storeBytes());
#if !defined(_WIN32)
    EXPECT_EQ(modeOf(copy), 0600u);
#endif
    EXPECT_EQ(filesIn(root()), (std::vector<std::string>{"copy.dat", "data"}));

#if !defined(_WIN32)
    // A link is followed: the file it points to receives the copy. (Linux
    // only: on Windows a symbolic link takes a privilege to make, and a copy
    // replaces what the path names, as CopyFile does.)
    const std::filesystem::path link = root() / "link.dat";
    std::filesystem::create_symlink(copy, link);
    // A third record makes the store differ from the copy taken above, so the bytes match only if
    // this second backup really wrote through the link.
    ASSERT_EQ(save("c", 3), 1);
    ASSERT_NE(BackupTemplate(link.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(copy), storeBytes());
#endif
}

TEST_F(BackupRestoreTest, FailedBackupLeavesNothingBehind) {
    ASSERT_EQ(save("a"), 1);
    const std::filesystem::path missingDirectory = root() / "missing" / "copy.dat";
    EXPECT_EQ(BackupTemplate(missingDirectory.string().c_str()), 0);
    // A directory cannot be replaced by a file.
    const std::filesystem::path directory = root() / "dir";
    std::filesystem::create_directory(directory);
    EXPECT_EQ(BackupTemplate(directory.string().c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    // The list also shows that the missing parent directory was not created.
    EXPECT_EQ(filesIn(root()), (std::vector<std::string>{"data", "dir"}));
}

TEST_F(BackupRestoreTest, RestoreThenLoad) {
    ASSERT_EQ(save("kept", 4), 1);
    const std::filesystem::path copy = root() / "copy.dat";
    ASSERT_NE(BackupTemplate(copy.string().c_str()), 0);
    // After the copy is taken the store changes in both ways, by a new record and by an
    // overwritten one, so the restore has to drop "later" and bring "kept" back from 6 to 4.
    ASSERT_EQ(save("later", 5), 1);
    ASSERT_EQ(save("kept", 6), 1);

    ASSERT_NE(RestoreTemplate(copy.string().c_str()), 0);
    EXPECT_EQ(storeBytes(), readBytes(copy));
    EXPECT_EQ(loadShape("kept"), 4);
    EXPECT_EQ(loadShape("later"), 0);
#if !defined(_WIN32)
    EXPECT_EQ(modeOf(storePath()), 0600u);
#endif
    EXPECT_EQ(filesIn(storePath().parent_path()), (std::vector<std::string>{"ZUMKelvarion.dat"}));
    // Saving goes on in the restored store.
    ASSERT_EQ(save("after", 7), 1);
    // One record from the copy plus the new one; three would mean that "later" was still there.
    EXPECT_EQ(std::filesystem::file_size(storePath()), 2 * kRecordSize);
}

TEST_F(BackupRestoreTest, RestoreCreatesTheStoreDirectory) {
    const std::filesystem::path copy = root() / "empty.dat";
    writeBytes(copy, {});  // a store of no templates
#if !defined(_WIN32)
    std::filesystem::permissions(copy, std::filesystem::perms(0644));
#endif
    // The test depends on nothing having been saved yet, since a save would need this directory.
    ASSERT_FALSE(std::filesystem::exists(storePath().parent_path()));
    ASSERT_NE(RestoreTemplate(copy.string().c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(storePath()));
    EXPECT_EQ(storeBytes(), std::vector<uint8_t>{});
#if !defined(_WIN32)
    EXPECT_EQ(modeOf(storePath()), 0600u);
    EXPECT_EQ(modeOf(storePath().parent_path()), 0700u);
#endif
}

TEST_F(BackupRestoreTest, FailedRestoreLeavesTheStoreAsItWas) {
    EXPECT_EQ(RestoreTemplate((root() / "missing.dat").string().c_str()), 0);
    EXPECT_EQ(RestoreTemplate(root().string().c_str()), 0);  // a directory
    EXPECT_EQ(RestoreTemplate(nullptr), 0);
    // A failed restore must not leave an empty store where there was none.
    EXPECT_FALSE(std::filesystem::exists(storePath()));

    // The same failure again, now with a store that could be lost.
    ASSERT_EQ(save("a", 1), 1);
    const std::vector<uint8_t> before = storeBytes();
    EXPECT_EQ(RestoreTemplate((root() / "missing.dat").string().c_str()), 0);
    EXPECT_EQ(storeBytes(), before);
}

}  // namespace
}  // namespace kelvarion::store::testing
