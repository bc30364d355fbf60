#include "store/template_store.h"

#include <cstring>

#include "store/journal.h"
#include "store/store_path.h"

namespace kelvarion::store {

namespace {

constexpr int kOpenAttempts = 100;

using Clock = std::chrono::steady_clock;

// Undoes a journal that a reader found: the reader's shared lock cannot
// write, so the store is opened again for writing and held exclusively.
// False when that cannot be done (a store the process may only read, say).
bool recover(const char* path, Clock::time_point deadline) {
    File file = File::openExisting(path, true);
    if (!file || !file.lock(true, deadline)) return false;
    // A store renamed over this one meanwhile is the caller's next attempt.
    if (!file.isAt(path)) return true;
    return rollBack(file, path) != Recovery::Failed;
}

}  // namespace

Content storeContent(const File& file, std::string* why) {
    const int64_t size = file.size();
    if (size < 0) return Content::Unreadable;
    if (size % static_cast<int64_t>(kRecordSize) != 0) {
        if (why != nullptr) {
            *why = "its " + std::to_string(size) + " bytes are not a whole number of " + std::to_string(kRecordSize) +
                   "-byte templates";
        }
        return Content::NotAStore;
    }
    if (size == 0) return Content::Store;
    TemplateRecord first;
    if (file.readAt(&first, sizeof first, 0) != static_cast<int64_t>(sizeof first)) return Content::Unreadable;
    if (isTemplateRecord(first)) return Content::Store;
    if (why != nullptr) *why = "its first " + std::to_string(kRecordSize) + " bytes are not a template";
    return Content::NotAStore;
}

std::optional<TemplateStore> TemplateStore::open(const char* path, Mode mode, Clock::duration lockWait,
                                                 std::string* notAStore) {
    if (notAStore != nullptr) notAStore->clear();
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    const bool update = mode != Mode::Read;
    const Clock::time_point deadline = Clock::now() + lockWait;
    // Each pass normally succeeds; another one is needed only when a restore
    // replaced the store while this open waited for the lock, or a reader
    // undid a journal.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        bool created = false;
        File::Failure failure = File::Failure::None;
        File file = File::openExisting(path, update, &failure);
        if (!file && update && failure == File::Failure::Missing) {
            // A link that points nowhere names no store, and one is not
            // made at its target.
            if (pathKind(path) == PathKind::DanglingLink) return std::nullopt;
            if (!ensureDirectory(storeDirectory(path))) return std::nullopt;
            // Never truncates: another process may have created and filled
            // the store since the first open failed.
            file = File::createNew(path, &failure);
            if (!file && failure == File::Failure::Exists) continue;
            created = static_cast<bool>(file);
        }
        if (!file) return std::nullopt;
        if (!file.lock(update, deadline)) return std::nullopt;
        // Whether the path still names the file we hold: a restore renames a
        // new store over the old one, and an operation that locked the old
        // file while it waited must start again on the new one.
        if (!file.isAt(path)) continue;
        if (created) {
            if (!discardJournal(path)) return std::nullopt;
        } else if (update) {
            if (rollBack(file, path) == Recovery::Failed) return std::nullopt;
        } else {
            // Under a shared lock no writer is at work, so a journal is the
            // trace of one that crashed.
            const std::optional<bool> journal = journalPresent(path);
            if (!journal) return std::nullopt;
            if (*journal) {
                file.close();
                if (!recover(path, deadline)) return std::nullopt;
                continue;
            }
        }
        // Only once a journal is rolled back: a record a crash left half
        // appended is gone by then, and the store is whole records again.
        if (!created && mode != Mode::Replace) {
            if (storeContent(file, notAStore) != Content::Store) return std::nullopt;
        }
        return TemplateStore(std::move(file), path, created);
    }
    return std::nullopt;
}

int64_t TemplateStore::read(void* buffer, std::size_t size) {
    const int64_t done = file_.readAt(buffer, size, position_);
    if (done > 0) position_ += done;
    return done;
}

Lookup TemplateStore::findTemplateRecord(const char* name) {
    const std::size_t wantedLength = std::strlen(name);
    position_ = 0;
    for (;;) {
        // No record of a store starts past its 2 GiB range; the bound also
        // ends a lookup in a file that never reports its end.
        if (position_ >= kMaxStoreSize) return Lookup::NotFound;
        char field[kNameFieldSize];
        const int64_t n = read(field, sizeof field);
        if (n < 0) return Lookup::Failed;
        if (n < static_cast<int64_t>(sizeof field)) return Lookup::NotFound;
        // A field without a zero byte is a name of all its 256 bytes.
        const std::size_t length = ::strnlen(field, sizeof field);
        if (length == wantedLength && std::memcmp(field, name, length) == 0) {
            position_ -= static_cast<int64_t>(sizeof field);
            return Lookup::Found;
        }
        position_ += static_cast<int64_t>(kRecordSize - kNameFieldSize);
    }
}

bool TemplateStore::writeRecord(const TemplateRecord& record) {
    if (position_ < 0 || position_ > kMaxStoreSize - static_cast<int64_t>(kRecordSize)) return false;
    // What the write changes goes to the journal first: the old record for
    // one rewritten in place, the old size for one appended.
    const std::optional<Journal> journal = beginJournal(file_, path_.c_str(), position_, kRecordSize);
    if (!journal) return false;
    if (!file_.writeAt(&record, kRecordSize, position_) || !file_.flush() || !journal->end()) {
        // Put back at once; should that fail too, the next operation does.
        rollBack(file_, path_.c_str());
        return false;
    }
    position_ += static_cast<int64_t>(kRecordSize);
    return true;
}

}  // namespace kelvarion::store
