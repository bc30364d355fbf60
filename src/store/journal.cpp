#include "store/journal.h"

#include <cstring>

#include "store/store_path.h"
#include "store/template_record.h"
#include "store/template_store.h"

namespace kelvarion::store {
namespace {

constexpr char kMagic[8] = {'K', 'V', 'J', 'R', 'N', 'L', '0', '1'};
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kChecksumSize = 8;
constexpr std::size_t kLargestJournal = kHeaderSize + kRecordSize + kChecksumSize;

// FNV-1a, 64 bits: enough to tell a journal that was cut short or only
// partly reached the disk from a whole one.
uint64_t checksum(const uint8_t* data, std::size_t size) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3u;
    }
    return hash;
}

template <typename T>
void put(std::vector<uint8_t>& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <typename T>
T get(const uint8_t* bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

bool removeJournal(const std::string& path, const std::string& directory) {
    if (!removeFile(path.c_str()) && pathKind(path.c_str()) != PathKind::Missing) return false;
    // Flushed so that the journal does not come back after a power loss.
    // Should that fail, the removal still stands: a journal that came
    // back would put the same old bytes back once more, before the next
    // journal (whose own flush of the directory carries the removal) is
    // even written.
    syncDirectory(directory);
    return true;
}

bool removeJournal(const char* storePath) { return removeJournal(journalPath(storePath), storeDirectory(storePath)); }

}  // namespace

std::string journalPath(const char* storePath) { return std::string(storePath) + kJournalSuffix; }

std::vector<uint8_t> encodeJournal(const JournalEntry& entry) {
    const std::size_t length = entry.oldBytes.size();
    std::vector<uint8_t> bytes(kHeaderSize + length + kChecksumSize, 0);
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    put<int64_t>(bytes, 8, entry.offset);
    put<int64_t>(bytes, 16, entry.storeSize);
    put<uint32_t>(bytes, 24, static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(bytes.data() + kHeaderSize, entry.oldBytes.data(), length);
    put<uint64_t>(bytes, kHeaderSize + length, checksum(bytes.data(), kHeaderSize + length));
    return bytes;
}

std::optional<JournalEntry> decodeJournal(const uint8_t* data, std::size_t size) {
    if (size < kHeaderSize + kChecksumSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) return std::nullopt;
    const auto length = get<uint32_t>(data, 24);
    if (length > kRecordSize || size != kHeaderSize + length + kChecksumSize || get<uint32_t>(data, 28) != 0) {
        return std::nullopt;
    }
    if (get<uint64_t>(data, kHeaderSize + length) != checksum(data, kHeaderSize + length)) return std::nullopt;
    JournalEntry entry;
    entry.offset = get<int64_t>(data, 8);
    entry.storeSize = get<int64_t>(data, 16);
    // A write of a record that starts inside the store and ran up to a
    // record's length or the store's end, or one past the end (an append,
    // with no old bytes), in the store's range.
    if (entry.offset < 0 || entry.storeSize < 0 || entry.storeSize > kMaxStoreSize ||
        entry.offset > kMaxStoreSize - static_cast<int64_t>(kRecordSize)) {
        return std::nullopt;
    }
    const int64_t end = entry.offset + static_cast<int64_t>(length);
    const bool inside = length > 0 && (length == kRecordSize ? end <= entry.storeSize : end == entry.storeSize);
    const bool append = length == 0 && entry.offset >= entry.storeSize;
    if (!inside && !append) return std::nullopt;
    entry.oldBytes.assign(data + kHeaderSize, data + kHeaderSize + length);
    return entry;
}

std::optional<Journal> beginJournal(File& store, const char* storePath, int64_t offset, std::size_t length) {
    JournalEntry entry;
    entry.offset = offset;
    entry.storeSize = store.size();
    if (entry.storeSize < 0) return std::nullopt;
    if (offset < entry.storeSize) {
        const int64_t available = entry.storeSize - offset;
        entry.oldBytes.resize(static_cast<std::size_t>(available < static_cast<int64_t>(length) ? available : length));
        if (store.readAt(entry.oldBytes.data(), entry.oldBytes.size(), offset) !=
            static_cast<int64_t>(entry.oldBytes.size())) {
            return std::nullopt;
        }
    }
    const std::vector<uint8_t> bytes = encodeJournal(entry);
    Journal begun(journalPath(storePath), storeDirectory(storePath));
    File journal = File::createNew(begun.path_.c_str());
    if (!journal) return std::nullopt;
    const bool written = journal.writeAt(bytes.data(), bytes.size(), 0) && journal.flush() && journal.close() &&
                         syncDirectory(begun.directory_);
    if (written) return begun;
    journal.close();
    removeFile(begun.path_.c_str());
    return std::nullopt;
}

bool Journal::end() const { return removeJournal(path_, directory_); }

Recovery rollBack(File& store, const char* storePath) {
    const std::string path = journalPath(storePath);
    switch (pathKind(path.c_str())) {
        case PathKind::Missing:
            return Recovery::Clean;
        case PathKind::RegularFile:
            break;
        default:
            // Something that is no journal of ours, or a path that cannot be
            // examined: the store is left alone until that is cleared.
            return Recovery::Failed;
    }
    std::vector<uint8_t> bytes;
    {
        File journal = File::openExisting(path.c_str(), false);
        if (!journal) return Recovery::Failed;
        bytes.resize(kLargestJournal + 1);
        const int64_t n = journal.readAt(bytes.data(), bytes.size(), 0);
        if (n < 0) return Recovery::Failed;
        bytes.resize(static_cast<std::size_t>(n));
    }
    const std::optional<JournalEntry> entry = decodeJournal(bytes.data(), bytes.size());
    const int64_t size = store.size();
    if (size < 0) return Recovery::Failed;
    // Unfinished (the crash came while the journal itself was written, so
    // the store was not touched yet), or not about this store: a write
    // only ever makes the store longer, never shorter than it was.
    if (!entry || size < entry->storeSize) {
        return removeJournal(storePath) ? Recovery::RolledBack : Recovery::Failed;
    }
    if (!entry->oldBytes.empty() && !store.writeAt(entry->oldBytes.data(), entry->oldBytes.size(), entry->offset)) {
        return Recovery::Failed;
    }
    if (size > entry->storeSize && !store.truncate(entry->storeSize)) return Recovery::Failed;
    if (!store.flush()) return Recovery::Failed;
    return removeJournal(storePath) ? Recovery::RolledBack : Recovery::Failed;
}

std::optional<bool> journalPresent(const char* storePath) {
    switch (pathKind(journalPath(storePath).c_str())) {
        case PathKind::Missing:
            return false;
        case PathKind::Unknown:
            return std::nullopt;
        default:
            return true;
    }
}

bool discardJournal(const char* storePath) {
    const std::string path = journalPath(storePath);
    if (pathKind(path.c_str()) == PathKind::Missing) return true;
    return removeJournal(storePath);
}

}  // namespace kelvarion::store
