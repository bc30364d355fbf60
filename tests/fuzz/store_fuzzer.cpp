// Store files as the library may find them: any bytes at the store path
// (a damaged store, a foreign file, one cut short anywhere), looked up,
// loaded, listed with previews, saved into, backed up, and any bytes
// restored over it.
//
// Checked beyond "no crash":
// - LoadFromTemplate and GetPreview write nothing when they fail, and
//   GetPreview lists exactly the records of a store, nothing of a file that
//   is not one (see TemplateStore::open);
// - a save into a store leaves a store in which LoadFromTemplate finds the
//   name with the shape saved, and a file that is not a store as it was;
// - a backup is the store byte for byte, a restore makes the store the
//   restored file byte for byte when that is a store, and leaves the store
//   as it was otherwise;
// - a journal left beside the store is rolled back (or dropped) by the
//   first operation that opens the store, exactly as it says;
// - no file but the store is left in the store's directory.
//
// The input: a flags byte (bit 0: no store), the shape to save (int32), the
// index to paint (int32), the name (up to a zero byte), the length (uint16)
// and bytes of a file to restore, the length (uint16) and bytes of a
// journal left beside the store (bit 1 of the flags: offset and store size
// as int64s and old bytes, made into a journal with a valid checksum), and
// the store's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kelvarion.h"
#include "store/journal.h"
#include "store/template_store.h"
#include "store/template_record.h"
#include "support/scratch_store.h"

namespace {

using namespace kelvarion;

struct Loaded {
    int32_t shape = -99;
    char face[64], text1[512], text2[512], text3[512];
    double m[20];
    uint32_t emblem = 0, colour = 0, dpi = 0;
};

int32_t load(const char* name, Loaded& f) {
    double* m = f.m;
    return LoadFromTemplate(&f.shape, name, f.face, f.text1, f.text2, f.text3, &m[0], &m[1], &m[2], &m[3], &m[4],
                            &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15],
                            &m[16], &m[17], &m[18], &m[19], &f.emblem, &f.colour, &f.dpi);
}

test::ScratchStore& scratch() {
    static test::ScratchStore store(fuzz::scratchDirectory().c_str());
    return store;
}

std::filesystem::path storePath() { return scratch().path(); }

// Whether bytes are a store: whole records, the first of them a record.
bool isStore(const std::vector<uint8_t>& bytes) {
    if (bytes.size() % store::kRecordSize != 0) return false;
    if (bytes.empty()) return true;
    store::TemplateRecord first;
    std::memcpy(&first, bytes.data(), sizeof first);
    return store::isTemplateRecord(first);
}

// A journal is left alone only while there is no store to open.
void onlyTheStoreIsLeft() {
    const bool storeThere = std::filesystem::exists(storePath());
    for (const auto& entry : std::filesystem::directory_iterator(storePath().parent_path())) {
        const bool journal = entry.path() == store::journalPath(storePath().c_str());
        if (entry.path().filename() != store::kStoreFileName && (storeThere || !journal)) {
            std::fprintf(stderr, "left behind: %s\n", entry.path().c_str());
            fuzz::fail("a file left beside the store");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!scratch().ready()) fuzz::fail("no scratch store");
    std::filesystem::create_directories(storePath().parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    const auto flags = input.take<uint8_t>();
    const bool storeExists = (flags & 1) == 0;
    const auto shape = input.take<int32_t>();
    const auto index = input.take<int32_t>();
    const std::string name = input.takeString();
    const std::vector<uint8_t> restored = input.takeBytes(input.take<uint16_t>());
    std::vector<uint8_t> journal = input.takeBytes(input.take<uint16_t>());
    const std::vector<uint8_t> stored = input.rest();

    // A journal as a crash leaves it: any bytes, or (flag bit 1) an entry
    // made of them with its checksum right, whose offsets the input chose.
    if ((flags & 2) != 0) {
        fuzz::Reader fields(journal.data(), journal.size());
        store::JournalEntry entry;
        entry.offset = fields.take<int64_t>();
        entry.storeSize = fields.take<int64_t>();
        entry.oldBytes = fields.takeBytes(store::kRecordSize);
        journal = store::encodeJournal(entry);
    }
    const std::filesystem::path journalPath = store::journalPath(storePath().c_str());
    std::filesystem::remove(storePath());
    std::filesystem::remove(journalPath);
    if (storeExists) fuzz::writeWholeFile(storePath(), stored.data(), stored.size());
    const bool journalLeft = !journal.empty();
    if (journalLeft) fuzz::writeWholeFile(journalPath, journal.data(), journal.size());

    // What the store is once the journal is rolled back: the old bytes put
    // back and the store cut to its old size, when the journal is a whole
    // one about this store.
    std::vector<uint8_t> bytes = stored;
    if (storeExists && journalLeft) {
        const std::optional<store::JournalEntry> entry = store::decodeJournal(journal.data(), journal.size());
        if (entry && static_cast<int64_t>(bytes.size()) >= entry->storeSize) {
            if (!entry->oldBytes.empty()) std::memcpy(bytes.data() + entry->offset, entry->oldBytes.data(), entry->oldBytes.size());
            bytes.resize(static_cast<std::size_t>(entry->storeSize));
        }
    }
    const bool usable = storeExists && isStore(bytes);
    const std::size_t wholeRecords = usable ? bytes.size() / store::kRecordSize : 0;

    // Lookup and load; the journal is gone once a store was opened.
    Loaded loaded;
    const int32_t found = load(name.c_str(), loaded);
    if (found == 0 && loaded.shape != -99) fuzz::fail("a failed load wrote the shape");
    if (found == 1 && !usable) fuzz::fail("loaded from no store");
    if (storeExists) {
        if (std::filesystem::exists(journalPath)) fuzz::fail("a journal survived an open");
        if (fuzz::readWholeFile(storePath()) != bytes) fuzz::fail("the journal was not rolled back as it says");
    }

    // The list: every whole record, then 0.
    char field[256];
    for (std::size_t k = 0; k <= wholeRecords && k < 8; ++k) {
        std::memset(field, 0x55, sizeof field);
        const int32_t listed = GetPreview(static_cast<int32_t>(k), field, nullptr);
        if (listed != (k < wholeRecords ? 1 : 0)) fuzz::fail("GetPreview does not list the whole records");
        if (listed == 1 && std::memcmp(field, bytes.data() + k * store::kRecordSize, sizeof field) != 0) {
            fuzz::fail("GetPreview gave another name field");
        }
        if (listed == 0 && field[0] != 0x55) fuzz::fail("a failed GetPreview wrote the name");
    }
    const HDC dc = CreateHostDc(64, 64);
    std::memset(field, 0x55, sizeof field);
    const int32_t painted = GetPreview(index, field, dc);
    const bool inStore = index >= 0 && static_cast<std::size_t>(index) < wholeRecords;
    if (painted != (inStore ? 1 : 0)) fuzz::fail("GetPreview at an index");
    DeleteHostDc(dc);

    // A backup is the store.
    const std::filesystem::path copy = fuzz::scratchDirectory() / "backup.dat";
    std::filesystem::remove(copy);
    const int32_t backedUp = BackupTemplate(copy.c_str());
    if ((backedUp != 0) != usable) fuzz::fail("BackupTemplate result");
    if (backedUp != 0 && fuzz::readWholeFile(copy) != bytes) fuzz::fail("the backup is not the store");

    // A save.
    const std::vector<uint8_t> image(8 * 6, 0x80);
    const int32_t saved = SaveToTemplate(shape, name.c_str(), "\xcb\xce\xcc\xe5", "a", nullptr, nullptr, 40, 40, 1, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 300, image.data(), 6,
                                         6);
    const bool nameFits = std::strlen(name.c_str()) < 256;
    if (saved != (nameFits && (usable || !storeExists) ? 1 : 0)) fuzz::fail("SaveToTemplate result");
    const std::vector<uint8_t> after = fuzz::readWholeFile(storePath());
    if ((saved == 1 || storeExists) && std::filesystem::exists(journalPath)) fuzz::fail("a journal survived a save");
    if (storeExists && !usable && after != bytes) fuzz::fail("a save changed a file that is not a store");
    if (saved == 1) {
        if (after.size() % store::kRecordSize != 0) fuzz::fail("a save left a partial record");
        Loaded back;
        if (load(name.c_str(), back) != 1 || back.shape != shape) fuzz::fail("a saved name does not load");
    }
    onlyTheStoreIsLeft();

    // A restore takes a store over as it is, and nothing else.
    const std::filesystem::path source = fuzz::scratchDirectory() / "restore.dat";
    fuzz::writeWholeFile(source, restored.data(), restored.size());
    const bool storeThere = std::filesystem::exists(storePath());
    const std::vector<uint8_t> beforeRestore = storeThere ? fuzz::readWholeFile(storePath()) : std::vector<uint8_t>{};
    const bool restoredStore = RestoreTemplate(source.c_str()) != 0;
    if (restoredStore != isStore(restored)) fuzz::fail("RestoreTemplate result");
    if (restoredStore && fuzz::readWholeFile(storePath()) != restored) fuzz::fail("the store is not the restored file");
    if (!restoredStore && std::filesystem::exists(storePath()) != storeThere) fuzz::fail("a refused restore made a store");
    if (!restoredStore && storeThere && fuzz::readWholeFile(storePath()) != beforeRestore) {
        fuzz::fail("a refused restore changed the store");
    }
    onlyTheStoreIsLeft();
    return 0;
}
