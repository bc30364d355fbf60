// The template store: a file of 6132-byte TemplateRecords, record k at byte
// k x 6132, with no header. Every operation opens the store by its path,
// holds an advisory lock on it for its whole duration (shared for reading,
// exclusive for writing) and closes it before returning, so several
// processes may use one store without interleaving their records. A lock
// is waited for at most kLockWait. Every write goes through the journal
// (journal.h), and every open first undoes a write that a crash cut short.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "store/platform_file.h"
#include "store/template_record.h"

namespace kelvarion::store {

// The store never grows to 2 GiB: positions are 32-bit signed offsets in
// the store's format, so no record may end past this size.
inline constexpr int64_t kMaxStoreSize = INT32_MAX;

// The longest an operation waits for another process's lock on the store.
inline constexpr std::chrono::seconds kLockWait{10};

enum class Lookup { Found, NotFound, Failed };

// What a file holds: a store (whole records, the first of them a record,
// or nothing), something else, or bytes that could not be read.
enum class Content { Store, NotAStore, Unreadable };

// Looks at a file's size and first record. For NotAStore, `why` (when
// given) says what is wrong, as "its 100 bytes are not a whole number of
// 6132-byte templates".
Content storeContent(const File& file, std::string* why = nullptr);

class TemplateStore {
public:
    enum class Mode {
        Read,    // the store must exist; shared lock
        Update,  // created empty (directory 0700, file 0600) when missing; exclusive lock
        // As Update, for replacing the whole store: what it holds is not
        // looked at, so a damaged store or a foreign file at its path can be
        // replaced by a restore.
        Replace,
    };

    // Opens and locks the store at `path` and rolls back a journal it finds;
    // nullopt when the path is unusable (empty, a dangling link, a path
    // through something that is not a directory), the store is missing
    // (Read), is not a regular file, is not a store, cannot be opened or
    // created, its lock is not had within `lockWait`, or a journal cannot be
    // rolled back.
    //
    // A file that is there but is not a store (storeContent) is refused,
    // never read as records nor written into; `notAStore`, when given, then
    // says what is wrong with it (and is left empty for every other
    // failure).
    static std::optional<TemplateStore> open(const char* path, Mode mode,
                                             std::chrono::steady_clock::duration lockWait = kLockWait,
                                             std::string* notAStore = nullptr);

    // Looks a name up from the first record on. Found: the position is at
    // the start of the first record whose name field holds `name`. NotFound:
    // the position is where the last read left it (the end of a store of
    // whole records, or the next record boundary past the end of a store
    // whose last record is cut short after its name field). Failed: a read
    // error.
    Lookup findTemplateRecord(const char* name);

    int64_t position() const { return position_; }
    void setPosition(int64_t position) { position_ = position; }

    // Reads up to `size` bytes at the position and moves the position past
    // them. Returns the count read (less than `size` only at the end of the
    // store), or -1 on a read error.
    int64_t read(void* buffer, std::size_t size);

    // Writes a whole record at the position and flushes it to disk, through
    // the journal; the position moves past it. False on any failure, with
    // the store as it was (the bytes the write changed are put back), and
    // when the record would take the store past kMaxStoreSize (nothing
    // written then).
    bool writeRecord(const TemplateRecord& record);

    // True when this open created the store.
    bool created() const { return created_; }
    File& file() { return file_; }

    // Releases the lock and closes the store; false when closing failed.
    bool close() { return file_.close(); }

private:
    TemplateStore(File file, const char* path, bool created) : file_(std::move(file)), path_(path), created_(created) {}

    File file_;
    std::string path_;
    int64_t position_ = 0;
    bool created_ = false;
};

}  // namespace kelvarion::store
