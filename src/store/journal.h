// The store's journal: before a record is written, what the write is about
// to change goes to a file beside the store ("ZUMKelvarion.dat.journal"),
// flushed to the disk; the record is written and flushed; the journal is
// removed. A crash or power loss part-way leaves the journal behind, and
// the next operation on the store puts the old bytes back before anything
// else (rollBack), so a record is always either its old or its new
// version. The store's own format does not change: a host that knows
// nothing of the journal reads the store as it always did.
//
// A journal is the offset of the write, the store's size before it, the
// bytes the write overwrites (a whole record in place, none for an
// append), and a checksum of all that:
//
//     0   8  "KVJRNL01"
//     8   8  offset of the write            (int64)
//     16  8  size of the store before it    (int64)
//     24  4  count of old bytes             (uint32, at most one record)
//     28  4  zero
//     32  n  the old bytes
//     32+n 8 FNV-1a of the 32 + n bytes before it
//
// A journal cut short or damaged was being written when the crash came,
// before the store was touched, and is simply removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/platform_file.h"

namespace kelvarion::store {

inline constexpr const char* kJournalSuffix = ".journal";

struct JournalEntry {
    int64_t offset = 0;
    int64_t storeSize = 0;
    std::vector<uint8_t> oldBytes;
};

std::string journalPath(const char* storePath);

std::vector<uint8_t> encodeJournal(const JournalEntry& entry);
// The entry of a whole, undamaged journal; nullopt for any other bytes.
std::optional<JournalEntry> decodeJournal(const uint8_t* data, std::size_t size);

// A journal on the disk, from beginJournal until end(). Its paths are made
// when it is begun, so ending it needs no memory: once the record is
// written, nothing that can fail for want of memory stands between the
// write and the journal's removal.
class Journal {
public:
    // Removes the journal once the write it guards is on the disk.
    bool end() const;

private:
    friend std::optional<Journal> beginJournal(File& store, const char* storePath, int64_t offset,
                                               std::size_t length);
    Journal(std::string path, std::string directory) : path_(std::move(path)), directory_(std::move(directory)) {}

    std::string path_;
    std::string directory_;
};

// Writes the journal of a write of `length` bytes at `offset` of `store`
// (held exclusively): creates the journal file (0600), writes it, flushes
// it and its directory. Nothing, and no journal left, on any failure.
std::optional<Journal> beginJournal(File& store, const char* storePath, int64_t offset, std::size_t length);

enum class Recovery {
    Clean,       // there was no journal
    RolledBack,  // a journal was found and undone (or discarded as unfinished)
    Failed,      // a journal is there and could not be undone: the store must not be used
};

// Undoes the write a journal beside the store guards, then removes it.
// `store` is open for writing and held exclusively.
Recovery rollBack(File& store, const char* storePath);

// Whether a journal lies beside the store; nullopt when that cannot be
// told.
std::optional<bool> journalPresent(const char* storePath);

// A journal beside a store that has just been created belongs to a store
// that is gone: removed.
bool discardJournal(const char* storePath);

}  // namespace kelvarion::store
