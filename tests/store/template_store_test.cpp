// The store file: where records go, how a name is looked up, and what a save
// refuses; several processes saving at once.
#if defined(_WIN32)
#include <windows.h>

#include <thread>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <set>

#include "parameters/convert_text.h"
#include "parameters/seal_parameters.h"
#include "store/file_replacement.h"
#include "store/preview.h"
#include "store/template_store.h"
#include "support/child_process.h"
#include "support/store_fixture.h"

namespace kelvarion::store::testing {
namespace {

using LookupTest = StoreTest;

// A file of no bytes is a valid store without records and opens for reading, unlike a missing
// file.
TEST_F(LookupTest, EmptyStoreFindsNothingAndLeavesPositionAtZero) {
    std::filesystem::create_directories(storePath().parent_path());
    writeBytes(storePath(), {});
    std::optional<TemplateStore> store = TemplateStore::open(path(), TemplateStore::Mode::Read);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->findTemplateRecord("a"), Lookup::NotFound);
    EXPECT_EQ(store->position(), 0);
}

// A lookup leaves the position at the start of the record it found, or at the end of the store
// when there is none, which is where a new record goes. "three" is record 2, at 12264, and "four"
// ends at 18396. Each lookup starts from the first record again: "one" is found although the
// position was already past it.
TEST_F(LookupTest, PositionAfterLookupInStoreOfThreeRecords) {
    ASSERT_EQ(save("one"), 1);
    ASSERT_EQ(save("two"), 1);
    ASSERT_EQ(save("three"), 1);
    std::optional<TemplateStore> store = TemplateStore::open(path(), TemplateStore::Mode::Read);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->findTemplateRecord("three"), Lookup::Found);
    EXPECT_EQ(store->position(), 2 * 6132);
    EXPECT_EQ(store->findTemplateRecord("one"), Lookup::Found);
    EXPECT_EQ(store->position(), 0);
    EXPECT_EQ(store->findTemplateRecord("four"), Lookup::NotFound);
    EXPECT_EQ(store->position(), 3 * 6132);
    // A prefix of a stored name is not that name.
    EXPECT_EQ(store->findTemplateRecord("thre"), Lookup::NotFound);
}

// Opening for reading must not create the file. Opening for update does, as
// RecordsEndingPastTwoGibibytesAreRefused relies on.
TEST_F(LookupTest, MissingStoreCannotBeOpenedForReading) {
    EXPECT_FALSE(TemplateStore::open(path(), TemplateStore::Mode::Read));
    EXPECT_FALSE(std::filesystem::exists(storePath()));
}

TEST_F(LookupTest, NameFieldWithoutTerminatorIsAllItsBytes) {
    // Past the first record, which tells a store from other files.
    ASSERT_EQ(save("first"), 1);
    // A save refuses a name of 256 bytes, so the second record is made by hand: all zeros except a
    // name field filled to its last byte.
    std::vector<uint8_t> bytes = storeBytes();
    bytes.resize(2 * kRecordSize, 0);
    std::memset(bytes.data() + kRecordSize, 'n', kNameFieldSize);
    writeBytes(storePath(), bytes);
    std::optional<TemplateStore> store = TemplateStore::open(path(), TemplateStore::Mode::Read);
    ASSERT_TRUE(store);
    // With 255 characters the name ends where the field still has an 'n', so they differ. With 256
    // the whole field matches and no terminator is looked for beyond it.
    EXPECT_EQ(store->findTemplateRecord(std::string(255, 'n').c_str()), Lookup::NotFound);
    EXPECT_EQ(store->findTemplateRecord(std::string(256, 'n').c_str()), Lookup::Found);
    EXPECT_EQ(store->position(), 6132);
}

using SaveTest = StoreTest;

TEST_F(SaveTest, FirstSaveCreatesStoreOfOneRecord) {
    // Neither the store's directory nor the data directory above it exists yet, so the save has to
    // create both; their modes are checked at the end.
    ASSERT_FALSE(std::filesystem::exists(storePath().parent_path()));
    parameters::SealArguments arguments;
    arguments.face = "Song";
    arguments.text1 = "upper";
    arguments.measurements[0] = 42.0;
    arguments.dpi = 300;
    // Rows are padded to four bytes: three pixels take 4, and two rows take 8.
    const std::vector<uint8_t> pixels(4 * 2, 200);
    ASSERT_EQ(save("seal", 5, 0x123456, pixels, 3, 2, arguments), 1);

    ASSERT_EQ(std::filesystem::file_size(storePath()), kRecordSize);
    const TemplateRecord record = recordAt(0);
    // The rest of the array is zero, so comparing the whole field also shows that nothing but
    // zeros follows the name in the file.
    char expectedName[kNameFieldSize] = "seal";
    EXPECT_EQ(std::memcmp(record.name, expectedName, kNameFieldSize), 0);
    EXPECT_EQ(record.shape, 5);
    // save() put the colour into its own copy of the arguments, so it has to be set here before
    // the expected parameters are built.
    arguments.colour = 0x123456;
    const parameters::SealParameters expected = parameters::buildSealParameters(arguments);
    EXPECT_EQ(std::memcmp(&record.parameters, &expected, sizeof expected), 0);
    const Preview preview = computePreview(pixels.data(), 3, 2);
    EXPECT_EQ(std::memcmp(record.preview, preview.data(), kPreviewSize), 0);

#if !defined(_WIN32)
    // A seal template is what it takes to forge a seal: owner only.
    EXPECT_EQ(modeOf(storePath()), 0600u);
    // Both directories were made by the save: the store's own and the data directory that holds
    // it.
    EXPECT_EQ(modeOf(storePath().parent_path()), 0700u);
    EXPECT_EQ(modeOf(storePath().parent_path().parent_path()), 0700u);
#endif
}

TEST_F(SaveTest, NewNamesAreAppendedInOrder) {
    const char* names[] = {"a", "b", "c", "d"};
    for (std::size_t n = 0; n < 4; ++n) {
        // The first shape is 0, which is stored like any other value.
        ASSERT_EQ(save(names[n], static_cast<int32_t>(n)), 1);
        ASSERT_EQ(std::filesystem::file_size(storePath()), (n + 1) * kRecordSize);
        EXPECT_STREQ(recordAt(n).name, names[n]);
        EXPECT_EQ(recordAt(n).shape, static_cast<int32_t>(n));
    }
}

TEST_F(SaveTest, SavingPresentNameRewritesOnlyItsRecord) {
    for (int k = 0; k < 5; ++k) ASSERT_EQ(save(("seal " + std::to_string(k)).c_str(), k), 1);
    // The bytes are kept to show that an in-place save moves and touches no neighbour.
    const std::vector<uint8_t> before = storeBytes();

    parameters::SealArguments arguments;
    arguments.text1 = "changed";
    const std::vector<uint8_t> pixels(64 * 64, 90);
    ASSERT_EQ(save("seal 2", 7, 0xFF00, pixels, 64, 64, arguments), 1);

    const std::vector<uint8_t> after = storeBytes();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Record 2 covers bytes 12264 to 18395, and i / 6132 is 2 for exactly these.
        if (i / kRecordSize == 2) continue;
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    const TemplateRecord record = recordAt(2);
    EXPECT_STREQ(record.name, "seal 2");
    EXPECT_EQ(record.shape, 7);
    EXPECT_EQ(record.parameters.colour, 0xFF00u);
    EXPECT_EQ(record.parameters.text1[0], u'c');
    // Every pixel is 90, so the expected preview value is known without calling computePreview.
    EXPECT_EQ(record.preview[0], 90);
}

TEST_F(SaveTest, NamesDifferingInCaseAreDifferentTemplates) {
    ASSERT_EQ(save("Seal", 1), 1);
    ASSERT_EQ(save("seal", 2), 1);
    ASSERT_EQ(save("SEAL", 3), 1);
    // The fourth save matches only the second record, so the store stays at three records and
    // shape 2 becomes 4.
    ASSERT_EQ(save("seal", 4), 1);
    ASSERT_EQ(std::filesystem::file_size(storePath()), 3 * kRecordSize);
    EXPECT_EQ(recordAt(0).shape, 1);
    EXPECT_EQ(recordAt(1).shape, 4);
    EXPECT_EQ(recordAt(2).shape, 3);
}

TEST_F(SaveTest, TextsAreCutAtTheirCapacities) {
    struct Case {
        std::size_t faceUnits, textUnits, storedFace, storedText;
    };
    // The fields hold 32 and 256 units including the terminator. A text that fills the field
    // exactly loses its last character: 32 becomes 31. One unit more is not cut but leaves the
    // field empty.
    const Case cases[] = {{31, 255, 31, 255}, {32, 256, 31, 255}, {33, 257, 0, 0}};
    for (const Case& c : cases) {
        const std::string face(c.faceUnits, 'f');
        const std::string text(c.textUnits, 't');
        parameters::SealArguments arguments;
        arguments.face = face.c_str();
        arguments.text1 = text.c_str();
        arguments.text2 = text.c_str();
        arguments.text3 = text.c_str();
        // Every round saves under the same name, so record 0 is the one just written and an
        // earlier round's text must not show through.
        ASSERT_EQ(save("cut", 1, 0, {}, 0, 0, arguments), 1);
        // The parameters are copied out because recordAt returns a temporary, and the loop below
        // takes pointers into them.
        const parameters::SealParameters p = recordAt(0).parameters;
        EXPECT_EQ(parameters::fieldText(p.fontFace, 32), std::u16string(c.storedFace, u'f')) << c.faceUnits;
        for (const char16_t* field : {p.text1, p.text2, p.text3}) {
            EXPECT_EQ(parameters::fieldText(field, 256), std::u16string(c.storedText, u't')) << c.textUnits;
        }
    }
}

TEST_F(SaveTest, RefusesNamesAndImagesOutsideTheRecord) {
    const std::vector<uint8_t> pixels(8, 1);
    // Each refusal has to come before the store is created, which is why the file must still be
    // missing after these three.
    EXPECT_EQ(save(nullptr), 0);
    EXPECT_EQ(save(std::string(256, 'x').c_str()), 0);
    EXPECT_EQ(saveToTemplate(path(), 1, "image", {}, nullptr, 2, 2), 0);
    EXPECT_FALSE(std::filesystem::exists(storePath()));

    ASSERT_EQ(save("kept", 1, 0, pixels, 2, 2), 1);
    const std::vector<uint8_t> before = storeBytes();
    EXPECT_EQ(save(std::string(300, 'x').c_str()), 0);
    // The name is already stored, so this save would rewrite its record. The 2 by 2 image without
    // pixels must be refused before any byte of it changes.
    EXPECT_EQ(saveToTemplate(path(), 1, "kept", {}, nullptr, 2, 2), 0);
    EXPECT_EQ(storeBytes(), before);

    // The longest name that fits, and an empty image without pixels.
    const std::string longest(255, 'y');
    // 255 characters and the terminator fill the 256-byte field.
    EXPECT_EQ(save(longest.c_str()), 1);
    EXPECT_EQ(std::string(recordAt(1).name), longest);
    // With a width or height of 0 there are no pixels to read, so null is accepted. The second of
    // these saves rewrites the record of the first.
    EXPECT_EQ(saveToTemplate(path(), 1, "empty", {}, nullptr, 0, 5), 1);
    EXPECT_EQ(saveToTemplate(path(), 1, "empty", {}, nullptr, 5, 0), 1);
}

TEST_F(SaveTest, EveryStoreExportFailsWhenThePathIsUnusable) {
    // A data directory too long for the store path leaves it unusable.
    pointStoreAt(root() / std::string(300, 'd'));
    // This has to hold before the rest means anything: with a usable path the calls below would
    // work on a real store.
    ASSERT_EQ(path()[0], '\0');
    EXPECT_EQ(save("seal"), 0);
    int32_t shape = 0;
    EXPECT_EQ(LoadFromTemplate(&shape, "seal", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
              0);
    const std::string backup = (root() / "backup").string();
    // The file has contents so that a backup which truncated its destination before failing would
    // show in the last check.
    writeBytes(backup, {1, 2, 3});
    EXPECT_EQ(BackupTemplate(backup.c_str()), 0);
    EXPECT_EQ(RestoreTemplate(backup.c_str()), 0);
    EXPECT_EQ(readBytes(backup), (std::vector<uint8_t>{1, 2, 3}));
}

#if !defined(_WIN32)
// Runs `body` in a child process and returns its exit status.
template <typename Body>
int inChild(Body body) {
    const pid_t child = ::fork();
    // _exit ends the child without running the exit handlers and destructors it copied from the
    // test process. A failed EXPECT in the child would not reach the parent, so the body reports
    // through its return value.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives 255, apart from the codes the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(SaveTest, FailedWriteIsReportedAndLeavesNoFragment) {
    ASSERT_EQ(save("one"), 1);
    ASSERT_EQ(save("two"), 1);
    const std::vector<uint8_t> before = storeBytes();
    // A file size limit 100 bytes past two records: the third record's write
    // stops part-way.
    const int status = inChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 12364 bytes, while the third record would cover 12264 to 18395, so only its
        // first 100 bytes fit. With SIGXFSZ ignored the write fails instead of killing the
        // process. The limit is lowered in a child because an unprivileged process cannot raise
        // its hard limit again.
        const rlimit limit{2 * kRecordSize + 100, 2 * kRecordSize + 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        if (save("two", 9) != 1) return 11;  // in place, within the limit
        return save("three") == 0 ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    // The 100 bytes that were written must be gone, leaving two whole records.
    EXPECT_EQ(std::filesystem::file_size(storePath()), before.size());
    EXPECT_EQ(recordAt(1).shape, 9);
    // Without the limit the same save succeeds and lands exactly at record 2; a leftover fragment
    // would have shifted it.
    ASSERT_EQ(save("three"), 1);
    EXPECT_STREQ(recordAt(2).name, "three");
}
// (Linux only: Windows has no file size limit to stop a write part-way.)
#endif

TEST_F(SaveTest, RecordsEndingPastTwoGibibytesAreRefused) {
    // Opening for update creates the store empty, so the sizes checked below come from writeRecord
    // alone.
    std::optional<TemplateStore> store = TemplateStore::open(path(), TemplateStore::Mode::Update);
    ASSERT_TRUE(store);
    TemplateRecord record{};
    // The end of a record, not its start, must stay within INT32_MAX. 2147483647 - 6132 =
    // 2147477515 is the last start that fits, and a record there ends exactly at the limit.
    const int64_t lastFitting = INT32_MAX - static_cast<int64_t>(kRecordSize);
    store->setPosition(lastFitting + 1);
    EXPECT_FALSE(store->writeRecord(record));
    // The refusal comes before anything is written, so the file has not grown.
    EXPECT_EQ(std::filesystem::file_size(storePath()), 0u);
    // The store file is sparse: the record that just fits costs no space.
    store->setPosition(lastFitting);
    EXPECT_TRUE(store->writeRecord(record));
    EXPECT_EQ(std::filesystem::file_size(storePath()), static_cast<std::uintmax_t>(INT32_MAX));
}

#if defined(_WIN32)
// A store that another program holds open without sharing it: every open
// is refused at once (no waiting), and the store stays as it was.
TEST_F(SaveTest, AStoreHeldUnsharedIsRefused) {
    ASSERT_EQ(save("kept", 1), 1);
    const std::vector<uint8_t> before = storeBytes();
    // A share mode of 0 makes other opens fail while this handle exists. The store's bytes can
    // therefore be compared only after it is closed.
    const HANDLE unshared =
        ::CreateFileA(path(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(unshared, INVALID_HANDLE_VALUE);
    EXPECT_EQ(save("new"), 0);
    EXPECT_EQ(save("kept", 2), 0);
    EXPECT_FALSE(TemplateStore::open(path(), TemplateStore::Mode::Read));
    ::CloseHandle(unshared);
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(save("new"), 1);
}
#endif

// Each writer saves each of its names twice: once appended, once in place.
constexpr int kWriters = 6;
// Six writers with 40 names each leave 240 records, however their saves interleave.
constexpr int kWriterNames = 40;

// The name contains both numbers, so no two writers share one, and the test can rebuild each name
// when it checks the store.
std::string writerName(int writer, int i) {
    return "child " + std::to_string(writer) + " seal " + std::to_string(i);
}

// The saves of one writer into the store at `storePath`: 0 when all succeeded.
int saveAsWriter(const char* storePath, int writer) {
    int failures = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kWriterNames; ++i) {
            parameters::SealArguments arguments;
            arguments.colour = 255;
            // The shape tells who saved it and when: writer 3, name 7 gives 3007 in the first
            // round and 103007 in the second. Name numbers stay below 1000, so two writers never
            // produce the same shape.
            const int32_t shape = writer * 1000 + i + round * 100000;
            failures += saveToTemplate(storePath, shape, writerName(writer, i).c_str(), arguments, nullptr, 0, 0) != 1;
        }
    }
    // Reduced to 0 or 1 so that it can serve as a process exit status.
    return failures == 0 ? 0 : 1;
}

#if defined(_WIN32)
// A writer in a process of its own: the store path and the writer's number.
KELVARION_CHILD(storeWriter) {
    // 2 stands for wrong arguments, apart from the 1 that reports a failed save.
    if (arguments.size() != 2) return 2;
    return saveAsWriter(arguments[0].c_str(), std::stoi(arguments[1]));
}
#endif

TEST_F(SaveTest, ProcessesSavingAtOnceLoseNoRecord) {
#if defined(_WIN32)
    // Windows has no fork, so each writer is started by its registered name and receives the path
    // and its number as text. On both platforms all writers are started before the first is waited
    // for; otherwise they would run one after another and never compete for the lock.
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    for (int c = 0; c < kWriters; ++c) {
        children.push_back(std::make_unique<test::ChildProcess>("storeWriter",
                                                                test::ChildArguments{path(), std::to_string(c)}));
        ASSERT_TRUE(children.back()->started());
    }
    for (const auto& child : children) EXPECT_EQ(child->wait(), 0);
#else
    std::vector<pid_t> children;
    for (int c = 0; c < kWriters; ++c) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave here, or it would go on with the loop and fork writers of its own.
        if (child == 0) ::_exit(saveAsWriter(path(), c));
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
#endif

    const std::vector<uint8_t> bytes = storeBytes();
    // The size shows losses and duplicates alike: two writers appending at the same position would
    // leave fewer than 240 records, and a name appended twice would leave more.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kWriters * kWriterNames) * kRecordSize);
    std::map<std::string, int32_t> shapes;
    for (std::size_t k = 0; k < bytes.size() / kRecordSize; ++k) {
        TemplateRecord record;
        std::memcpy(&record, bytes.data() + k * kRecordSize, kRecordSize);
        // emplace reports false when the name is already in the map, which means that two records
        // carry it.
        EXPECT_TRUE(shapes.emplace(record.name, record.shape).second) << "twice: " << record.name;
    }
    for (int c = 0; c < kWriters; ++c) {
        for (int i = 0; i < kWriterNames; ++i) {
            const std::string name = writerName(c, i);
            ASSERT_TRUE(shapes.count(name)) << name;
            // Each record must hold the second round's shape, 103007 for writer 3 and name 7.
            // Finding 3007 would mean that the in-place save was lost.
            EXPECT_EQ(shapes[name], c * 1000 + i + 100000) << name;
        }
    }
}

// The waiting save may have opened the old file before it blocked. Once the lock is free, that
// file is no longer the one at the store's path, and a record written to it would vanish with it.
// The save must therefore end up in the new store.
TEST_F(SaveTest, SaveWaitingWhileTheStoreIsReplacedWritesTheNewStore) {
    ASSERT_EQ(save("old"), 1);
    std::optional<TemplateStore> held = TemplateStore::open(path(), TemplateStore::Mode::Update);
    ASSERT_TRUE(held);
#if defined(_WIN32)
    // A lock belongs to the handle that took it: a save in another thread,
    // through a handle of its own, waits for it.
    int waitingSaved = 0;
    // The result is read only after join, so the two threads never access it at the same time.
    std::thread waiting([&waitingSaved] { waitingSaved = save("waiting"); });
#else
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Closing the child's descriptor does not release the lock, since the parent's still refers to
    // the same open file. If the child kept it, the lock would outlive the parent's reset and the
    // child would wait for itself.
    if (child == 0) {
        // The lock belongs to the open file, which the child shares.
        held->file().close();
        ::_exit(save("waiting") == 1 ? 0 : 1);
    }
#endif
    // Let the waiting save block on the lock, then put a new store in place
    // as a restore does, and let go.
#if defined(_WIN32)
    ::Sleep(200);
#else
    ::usleep(200 * 1000);
#endif
    // A zeroed record with a name, written whole, makes a valid store of one record.
    TemplateRecord replacement{};
    std::strcpy(replacement.name, "restored");
    // The file lies in the store's own directory, so the rename below stays within one file system
    // and replaces the store in a single step.
    const std::filesystem::path next = storePath().parent_path() / "next";
    writeBytes(next, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&replacement),
                                          reinterpret_cast<const uint8_t*>(&replacement) + kRecordSize));
#if defined(_WIN32)
    // Windows renames nothing over a file that is open: the new store goes
    // in as a restore puts it there.
    bool replaced = false;
    {
        // The inner block closes the source before the file is removed, because an open file can
        // refuse deletion on Windows.
        const File source = File::openExisting(next.string().c_str(), false);
        replaced = replaceWithCopy(source, path());
    }
    std::filesystem::remove(next);
    // The lock has to go before the join, since the other thread is waiting for it. The check of
    // replaced comes after the join: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    held.reset();
    waiting.join();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(waitingSaved, 1);
#else
    // The rename changes only what the path names; the held store keeps the old file open and
    // locked. The lock is released after that, so the waiting save wakes with the new store
    // already in place.
    std::filesystem::rename(next, storePath());
    held.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
    // The new store holds its own record and the waiting one appended after it; "old" went with
    // the replaced file.
    ASSERT_EQ(std::filesystem::file_size(storePath()), 2 * kRecordSize);
    EXPECT_STREQ(recordAt(0).name, "restored");
    EXPECT_STREQ(recordAt(1).name, "waiting");
}

}  // namespace
}  // namespace kelvarion::store::testing
