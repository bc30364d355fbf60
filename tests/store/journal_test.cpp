// The store's journal: a write cut short by a crash is undone by whatever
// operation opens the store next, an unfinished journal is dropped, and a
// journal that cannot be undone keeps the store out of use.
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvarion.h"
#include "store/journal.h"
#include "store/template_store.h"
#if !defined(_WIN32)
#include "support/forked_child.h"
#endif
#include "support/store_fixture.h"

namespace kelvarion::store::testing {
namespace {

class JournalTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(save("a", 1), 1);
        ASSERT_EQ(save("b", 2), 1);
        ASSERT_EQ(save("c", 3), 1);
        before_ = storeBytes();
    }

    std::filesystem::path journal() const { return journalPath(path()); }

    // What a process leaves when it dies after its journal is on the disk
    // and `written` bytes of a record with `name` went to `offset`.
    void crashWhileWriting(int64_t offset, std::size_t written, const char* name = "new") {
        std::optional<TemplateStore> store = TemplateStore::open(path(), TemplateStore::Mode::Update);
        ASSERT_TRUE(store);
        ASSERT_TRUE(beginJournal(store->file(), path(), offset, kRecordSize));
        TemplateRecord record{};
        std::strcpy(record.name, name);
        record.shape = 99;
        std::memset(record.preview, 0xAB, sizeof record.preview);
        ASSERT_TRUE(store->file().writeAt(&record, written, offset));
        // No endJournal: the process is gone.
    }

    static int32_t loadShape(const char* name) {
        int32_t shape = 0;
        char face[64], t1[512], t2[512], t3[512];
        double m[20];
        uint32_t emblem, colour, dpi;
        if (LoadFromTemplate(&shape, name, face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6],
                             &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &m[16], &m[17],
                             &m[18], &m[19], &emblem, &colour, &dpi) != 1) {
            return 0;
        }
        return shape;
    }

    std::vector<uint8_t> before_;
};

// Every operation that opens the store, each with what it should then see.
struct NextOperation {
    const char* name;
    std::function<void()> run;
};

TEST_F(JournalTest, OverwriteCutShortIsUndoneByWhicheverOperationComesNext) {
    const std::vector<NextOperation> operations = {
        {"LoadFromTemplate", [] { EXPECT_EQ(loadShape("b"), 2); }},
        {"GetPreview",
         [] {
             char name[256];
             ASSERT_EQ(GetPreview(1, name, nullptr), 1);
             EXPECT_STREQ(name, "b");
         }},
        {"BackupTemplate",
         [this] {
             const std::filesystem::path copy = root() / "copy.dat";
             ASSERT_NE(BackupTemplate(copy.string().c_str()), 0);
             EXPECT_EQ(readBytes(copy), before_);
         }},
        {"SaveToTemplate", [] { EXPECT_EQ(save("d", 4), 1); }},
    };
    for (const NextOperation& next : operations) {
        SCOPED_TRACE(next.name);
        writeBytes(storePath(), before_);
        // Half of record 1 rewritten: its name and the start of its block.
        crashWhileWriting(static_cast<int64_t>(kRecordSize), 3000, "b");
        ASSERT_NE(storeBytes(), before_);
        next.run();
        EXPECT_FALSE(std::filesystem::exists(journal()));
        const std::vector<uint8_t> after = storeBytes();
        ASSERT_GE(after.size(), before_.size());
        EXPECT_TRUE(std::equal(before_.begin(), before_.end(), after.begin())) << "the old records are back";
    }
}

TEST_F(JournalTest, AppendCutShortIsCutOff) {
    crashWhileWriting(static_cast<int64_t>(before_.size()), 4000);
    ASSERT_EQ(storeBytes().size(), before_.size() + 4000);
    ASSERT_EQ(save("d", 4), 1);
    ASSERT_EQ(std::filesystem::file_size(storePath()), 4 * kRecordSize);
    EXPECT_STREQ(recordAt(3).name, "d");
    EXPECT_EQ(loadShape("new"), 0);
}

TEST_F(JournalTest, UnfinishedJournalIsDroppedAndTheStoreLeftAlone) {
    // The journal of rewriting record 1, as far as it got before the crash,
    // or reaching the disk with a byte changed.
    JournalEntry entry{static_cast<int64_t>(kRecordSize), static_cast<int64_t>(before_.size()),
                       std::vector<uint8_t>(before_.begin() + kRecordSize, before_.begin() + 2 * kRecordSize)};
    const std::vector<uint8_t> whole = encodeJournal(entry);
    std::vector<std::vector<uint8_t>> unfinished;
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{32}, std::size_t{4096}, whole.size() - 1}) {
        unfinished.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (std::size_t at : {std::size_t{0}, std::size_t{12}, std::size_t{100}, whole.size() - 1}) {
        unfinished.push_back(whole);
        unfinished.back()[at] ^= 0x40;
    }
    // The write the journal was about has not begun: the store differs
    // from the journal's old bytes, and must stay as it is.
    std::vector<uint8_t> store = before_;
    store[kRecordSize + 300] ^= 1;
    for (const std::vector<uint8_t>& journalBytes : unfinished) {
        writeBytes(storePath(), store);
        writeBytes(journal(), journalBytes);
        EXPECT_EQ(loadShape("c"), 3);
        EXPECT_FALSE(std::filesystem::exists(journal()));
        EXPECT_EQ(storeBytes(), store);
    }
}

TEST_F(JournalTest, JournalOfALongerStoreIsNotApplied) {
    // A write only makes a store longer: a journal that says the store was
    // longer than it is now is about some other store.
    JournalEntry entry{0, static_cast<int64_t>(before_.size() + kRecordSize), std::vector<uint8_t>(kRecordSize, 0x77)};
    const std::vector<uint8_t> bytes = encodeJournal(entry);
    writeBytes(journal(), bytes);
    EXPECT_EQ(loadShape("a"), 1);
    EXPECT_FALSE(std::filesystem::exists(journal()));
    EXPECT_EQ(storeBytes(), before_);
}

TEST_F(JournalTest, NewStoreDropsTheJournalOfTheOneThatWasThere) {
    crashWhileWriting(0, 2000);
    std::filesystem::remove(storePath());
    ASSERT_TRUE(std::filesystem::exists(journal()));
    ASSERT_EQ(save("fresh", 5), 1);
    EXPECT_FALSE(std::filesystem::exists(journal()));
    ASSERT_EQ(std::filesystem::file_size(storePath()), kRecordSize);
    EXPECT_EQ(loadShape("fresh"), 5);
}

TEST_F(JournalTest, JournalThatCannotBeUndoneKeepsTheStoreOutOfUse) {
    // Something that is no journal stands in its place.
    std::filesystem::create_directory(journal());
    const std::filesystem::path copy = root() / "copy.dat";
    const std::filesystem::path replacement = root() / "replacement.dat";
    writeBytes(replacement, {1, 2, 3});
    char name[256];
    EXPECT_EQ(loadShape("a"), 0);
    EXPECT_EQ(GetPreview(0, name, nullptr), 0);
    EXPECT_EQ(save("b", 9), 0);
    EXPECT_EQ(save("d", 9), 0);
    EXPECT_EQ(BackupTemplate(copy.string().c_str()), 0);
    EXPECT_EQ(RestoreTemplate(replacement.string().c_str()), 0);
    EXPECT_EQ(storeBytes(), before_);
    EXPECT_FALSE(std::filesystem::exists(copy));

    std::filesystem::remove(journal());
    EXPECT_EQ(loadShape("a"), 1);
    EXPECT_EQ(save("b", 9), 1);
}

#if !defined(_WIN32)
TEST_F(JournalTest, WriteWhoseJournalCannotBeWrittenChangesNothing) {
    // A file size limit below one journal: the overwrite is refused before
    // the record is touched, and so is an append.
    const int status = test::runInChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        if (!test::lowerLimit(RLIMIT_FSIZE, 1000)) return 10;
        if (save("b", 9) != 0) return 11;
        return save("d", 9) == 0 ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(storeBytes(), before_);
    EXPECT_FALSE(std::filesystem::exists(journal()));
}
#endif

TEST(JournalFormat, OnlyAWholeConsistentJournalIsRead) {
    const JournalEntry overwrite{6132, 3 * 6132, std::vector<uint8_t>(kRecordSize, 5)};
    const JournalEntry lastRecordCutShort{6132, 6132 + 300, std::vector<uint8_t>(300, 6)};
    const JournalEntry append{3 * 6132, 3 * 6132, {}};
    const JournalEntry appendPastAShortEnd{2 * 6132, 6132 + 300, {}};
    for (const JournalEntry& entry : {overwrite, lastRecordCutShort, append, appendPastAShortEnd}) {
        const std::vector<uint8_t> bytes = encodeJournal(entry);
        const std::optional<JournalEntry> read = decodeJournal(bytes.data(), bytes.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->offset, entry.offset);
        EXPECT_EQ(read->storeSize, entry.storeSize);
        EXPECT_EQ(read->oldBytes, entry.oldBytes);
        EXPECT_FALSE(decodeJournal(bytes.data(), bytes.size() - 1));
    }
    // Entries no write of the store makes, with a checksum that holds.
    const std::vector<JournalEntry> impossible = {
        {-1, 6132, {}},                                            // before the store
        {6132, 3 * 6132, std::vector<uint8_t>(100, 1)},           // part of a record inside the store
        {2 * 6132, 3 * 6132, {}},                                 // an append inside the store
        {0, 6000, std::vector<uint8_t>(kRecordSize, 1)},          // old bytes past the old end
        {0, int64_t{1} << 40, std::vector<uint8_t>(kRecordSize)},  // a store past 2 GiB
    };
    for (const JournalEntry& entry : impossible) {
        const std::vector<uint8_t> bytes = encodeJournal(entry);
        EXPECT_FALSE(decodeJournal(bytes.data(), bytes.size())) << entry.offset << " " << entry.storeSize;
    }
}

}  // namespace
}  // namespace kelvarion::store::testing
