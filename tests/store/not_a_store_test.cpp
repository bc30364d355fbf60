// Files at a store's path that are not stores (the wrong size, or a first
// record no writer makes) are refused by every store operation and left as
// they are; stores as every writer makes them still open.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kelvarion.h"
#include "store/template_store.h"
#include "support/store_fixture.h"

namespace kelvarion::store::testing {
namespace {

using NotAStoreTest = StoreTest;

// A record as a save writes it.
std::vector<uint8_t> savedRecord(const char* name) {
    // The record is zeroed whole before any field is set, so the shape and preview, which are not
    // set here, stay 0. Only strlen bytes of the name are copied: its closing zero comes from the
    // memset, so the name must be shorter than its 256-byte field.
    TemplateRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, name, std::strlen(name));
    record.parameters = parameters::buildSealParameters(parameters::SealArguments{});
    std::vector<uint8_t> bytes(kRecordSize);
    std::memcpy(bytes.data(), &record, kRecordSize);
    return bytes;
}

// The cases below count their offsets from here: a 64-byte face, then three texts of 512 bytes
// each, so the doubles start at 64 + 3 x 512 = 1600 and offset 1599 is the last byte of the last
// text.
constexpr std::size_t kBlock = offsetof(TemplateRecord, parameters);

// One edit of a good record and what opening the result must report. An edit may also change the
// length of the vector, since the test writes it out whole.
struct FileCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;  // of one saved record
    const char* why;                                    // "" for a store
};

// Each edit is applied to a fresh good record, so a refusal comes from that edit alone. A wrong
// size and a wrong first record give different reasons: 6132 + 256 = 6388 bytes fails on size,
// while the content cases keep 6132 bytes so that only the content can be refused.
const FileCase kFiles[] = {
    {"an empty file", [](std::vector<uint8_t>& b) { b.clear(); }, ""},
    {"a record", [](std::vector<uint8_t>&) {}, ""},
    // What readers ignore, and fields that hold any value.
    {"bytes after the name's zero", [](std::vector<uint8_t>& b) { std::memset(&b[10], 'z', 200); }, ""},
    {"any shape, doubles and preview",
     [](std::vector<uint8_t>& b) {
         std::memset(&b[256], 0xFF, 4);
         // NaN is unequal even to itself, so any range or equality test on the doubles would
         // refuse this record, which must open.
         const double nan = std::nan("");
         for (int k = 0; k < 20; ++k) std::memcpy(&b[kBlock + 1600 + 8 * k], &nan, 8);
         std::memset(&b[kBlock + 1680], 0xEE, 12);  // emblem, colour, dpi
         std::memset(&b[offsetof(TemplateRecord, preview)], 0x80, kPreviewSize);
     },
     ""},
    {"an empty name", [](std::vector<uint8_t>& b) { std::memset(b.data(), 0, kNameFieldSize); }, ""},
    {"two records", [](std::vector<uint8_t>& b) { b.resize(2 * kRecordSize); }, ""},

    {"three bytes", [](std::vector<uint8_t>& b) { b.assign(3, 1); },
     "its 3 bytes are not a whole number of 6132-byte templates"},
    {"a record and a name field", [](std::vector<uint8_t>& b) { b.resize(kRecordSize + kNameFieldSize); },
     "its 6388 bytes are not a whole number of 6132-byte templates"},
    {"a record short of one byte", [](std::vector<uint8_t>& b) { b.pop_back(); },
     "its 6131 bytes are not a whole number of 6132-byte templates"},
    {"a name of 256 bytes", [](std::vector<uint8_t>& b) { std::memset(b.data(), 'n', kNameFieldSize); },
     "its first 6132 bytes are not a template"},
    {"a face without its zero", [](std::vector<uint8_t>& b) { std::memset(&b[kBlock], 'f', 64); },
     "its first 6132 bytes are not a template"},
    {"a text with bytes after its zero", [](std::vector<uint8_t>& b) { b[kBlock + 64 + 300] = 1; },
     "its first 6132 bytes are not a template"},
    {"the last text's last unit", [](std::vector<uint8_t>& b) { b[kBlock + 1599] = 0x4E; },
     "its first 6132 bytes are not a template"},
    {"reserved bytes", [](std::vector<uint8_t>& b) { b[kBlock + 1775] = 1; },
     "its first 6132 bytes are not a template"},
    {"a PDF of a record's size",
     [](std::vector<uint8_t>& b) {
         // The text holds no zero byte, so repeating it over the record leaves the name field
         // without an end. Filling exactly the record's length gets the file past the size rule.
         const std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
         for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(pdf[k % pdf.size()]);
     },
     "its first 6132 bytes are not a template"},
};

TEST_F(NotAStoreTest, ContentOfAFile) {
    // No save has run in this test, so the folder for the store may not exist yet.
    std::filesystem::create_directories(storePath().parent_path());
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = savedRecord("seal");
        c.change(bytes);
        writeBytes(storePath(), bytes);
        // The expected reason doubles as the expected outcome: a case without one must open.
        const bool store = c.why[0] == '\0';
        for (const auto mode : {TemplateStore::Mode::Read, TemplateStore::Mode::Update}) {
            // The marker makes one comparison cover both outcomes: a successful open has to empty
            // the string, and a refusal has to overwrite it with the exact reason.
            std::string why = "not cleared";
            EXPECT_EQ(TemplateStore::open(path(), mode, kLockWait, &why).has_value(), store);
            EXPECT_EQ(why, c.why);
        }
        // Replace opens anything, for a restore to put right.
        EXPECT_TRUE(TemplateStore::open(path(), TemplateStore::Mode::Replace));
        // Checked after all three modes have opened the file, so merely opening it, even for
        // Replace, must not truncate or rewrite it.
        EXPECT_EQ(storeBytes(), bytes);
    }
}

// The file breaks both rules at once, with a name field without a zero and 6132 + 1 = 6133 bytes.
// The reason checked at the end shows that the size is reported in preference to the content.
TEST_F(NotAStoreTest, EveryOperationRefusesItAndLeavesItAsItIs) {
    std::filesystem::create_directories(storePath().parent_path());
    std::vector<uint8_t> foreign = savedRecord("seal");
    std::memset(foreign.data(), 'n', kNameFieldSize);
    foreign.push_back(0);  // neither whole records nor a first record
    const std::filesystem::path backup = root() / "backup.dat";
    const std::vector<uint8_t> image(64 * 64, 255);
    // Each entry returns true when the operation did not refuse as it should, so the loop expects
    // false throughout. Backup also counts as wrong if it leaves a file behind, whatever it
    // returned.
    const std::vector<std::pair<const char*, std::function<bool()>>> operations = {
        {"save", [&] { return save("seal", 1, 255, image, 64, 64) != 0; }},
        {"load",
         [&] {
             int32_t shape = 0;
             char face[64], t1[512], t2[512], t3[512];
             double m[20];
             uint32_t emblem = 0, colour = 0, dpi = 0;
             return LoadFromTemplate(&shape, "seal", face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5],
                                     &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15],
                                     &m[16], &m[17], &m[18], &m[19], &emblem, &colour, &dpi) != 0;
         }},
        {"preview",
         [&] {
             char name[256];
             // A null DC does not stop names from being listed out of a good store, so the 0
             // expected here has to come from the file.
             return GetPreview(0, name, nullptr) != 0;
         }},
        {"backup", [&] { return BackupTemplate(backup.string().c_str()) != 0 || std::filesystem::exists(backup); }},
        {"delete", [&] { return deleteTemplate(path(), "seal") != TemplateChange::NotAStore; }},
        {"rename", [&] { return renameTemplate(path(), "seal", "other") != TemplateChange::NotAStore; }},
    };
    for (const auto& [what, operation] : operations) {
        SCOPED_TRACE(what);
        // Written again for each operation, so that damage done by one could not change what the
        // next one sees.
        writeBytes(storePath(), foreign);
        EXPECT_FALSE(operation());
        EXPECT_EQ(storeBytes(), foreign);
    }
    std::string why;
    EXPECT_EQ(deleteTemplate(path(), "seal", &why), TemplateChange::NotAStore);
    EXPECT_EQ(why, "its 6133 bytes are not a whole number of 6132-byte templates");
}

// Only a store that is not there holds no template to change.
TEST_F(NotAStoreTest, ADirectoryWhereTheStoreBelongsIsAFailure) {
    // Nothing has been created at the store's path yet, which counts as a missing template and not
    // as an error.
    EXPECT_EQ(deleteTemplate(path(), "seal"), TemplateChange::NotFound);
    EXPECT_EQ(renameTemplate(path(), "seal", "other"), TemplateChange::NotFound);
    // Creates a directory at the store's own path, not just its parent. Something is there but
    // cannot be opened as a file, so the result must change from NotFound to Failed.
    std::filesystem::create_directories(storePath());
    EXPECT_EQ(deleteTemplate(path(), "seal"), TemplateChange::Failed);
    EXPECT_EQ(renameTemplate(path(), "seal", "other"), TemplateChange::Failed);
}

TEST_F(NotAStoreTest, RestoreTakesOnlyAStoreButPutsRightAnyFile) {
    std::filesystem::create_directories(storePath().parent_path());
    const std::filesystem::path source = root() / "source.dat";
    ASSERT_EQ(save("kept"), 1);
    const std::vector<uint8_t> kept = storeBytes();
    // One source breaks the size rule with 3 bytes. The other has exactly 6132 bytes, but its name
    // field has no zero. Both must be turned down before the existing store is touched.
    for (const std::vector<uint8_t>& file : {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>(kRecordSize, 'x')}) {
        writeBytes(source, file);
        EXPECT_EQ(RestoreTemplate(source.string().c_str()), 0);
        EXPECT_EQ(storeBytes(), kept);
    }
    // A damaged store is replaced by a good one.
    writeBytes(storePath(), {9, 9});
    writeBytes(source, savedRecord("good"));
    ASSERT_NE(RestoreTemplate(source.string().c_str()), 0);
    // The whole file has to equal the source, so nothing of the two damaged bytes may remain.
    EXPECT_EQ(storeBytes(), savedRecord("good"));
    EXPECT_STREQ(recordAt(0).name, "good");
}

}  // namespace
}  // namespace kelvarion::store::testing
