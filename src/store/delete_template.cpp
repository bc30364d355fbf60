// Deleting and renaming templates. A deletion rewrites the store without
// the record, into a temporary file that replaces the store as a whole; a
// rename rewrites the record's name field in place. Either happens under
// the store's exclusive lock, so no other operation sees a half-done change.
#include <cstring>
#include <vector>

#include "store/file_replacement.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {
namespace {

bool validName(const char* name) {
    return name != nullptr && name[0] != '\0' && ::strnlen(name, kNameFieldSize) < kNameFieldSize;
}

// Copies everything of `store` but the `size` bytes at `skip` into a new
// file that replaces the store.
bool rewriteWithout(TemplateStore& store, const char* storePath, int64_t skip, int64_t size) {
    TemporaryFile temporary(resolvedPath(storePath));
    if (!temporary.valid()) return false;
    std::vector<uint8_t> buffer(1 << 20);
    for (int64_t offset = 0;;) {
        const int64_t n = store.file().readAt(buffer.data(), buffer.size(), offset);
        if (n < 0) return false;
        if (n == 0) break;
        const int64_t end = offset + n;
        const int64_t cutFrom = std::max(offset, skip);
        const int64_t cutTo = std::min(end, skip + size);
        auto keep = [&](int64_t from, int64_t to) {
            return to <= from || temporary.file().appendAll(buffer.data() + (from - offset),
                                                            static_cast<std::size_t>(to - from));
        };
        const bool kept = cutFrom < cutTo ? keep(offset, cutFrom) && keep(cutTo, end) : keep(offset, end);
        if (!kept) return false;
        offset = end;
    }
    return temporary.replace();
}

// Opens the store for a change: NotFound when there is none (it is not
// created just to find that out), NotAStore for a file that is not one,
// Failed for anything else in the way (a directory, a device, a lock).
std::optional<TemplateStore> openForChange(const char* storePath, std::string* notAStore, TemplateChange& failed) {
    std::string why;
    if (!TemplateStore::open(storePath, TemplateStore::Mode::Read, kLockWait, &why)) {
        failed = !why.empty()                                ? TemplateChange::NotAStore
                 : pathKind(storePath) == PathKind::Missing ? TemplateChange::NotFound
                                                             : TemplateChange::Failed;
        if (notAStore != nullptr) *notAStore = why;
        return std::nullopt;
    }
    std::optional<TemplateStore> store = TemplateStore::open(storePath, TemplateStore::Mode::Update, kLockWait, &why);
    if (!store) {
        failed = why.empty() ? TemplateChange::Failed : TemplateChange::NotAStore;
        if (notAStore != nullptr) *notAStore = why;
    }
    return store;
}

}  // namespace

TemplateChange deleteTemplate(const char* storePath, const char* name, std::string* notAStore) {
    if (!validName(name)) return TemplateChange::Failed;
    TemplateChange failed = TemplateChange::Failed;
    std::optional<TemplateStore> store = openForChange(storePath, notAStore, failed);
    if (!store) return failed;
    const Lookup found = store->findTemplateRecord(name);
    if (found == Lookup::Failed) return TemplateChange::Failed;
    if (found == Lookup::NotFound) return TemplateChange::NotFound;
    return rewriteWithout(*store, storePath, store->position(), static_cast<int64_t>(kRecordSize))
               ? TemplateChange::Done
               : TemplateChange::Failed;
}

TemplateChange renameTemplate(const char* storePath, const char* from, const char* to, std::string* notAStore) {
    if (!validName(from) || !validName(to)) return TemplateChange::Failed;
    TemplateChange failed = TemplateChange::Failed;
    std::optional<TemplateStore> store = openForChange(storePath, notAStore, failed);
    if (!store) return failed;
    const Lookup taken = store->findTemplateRecord(to);
    if (taken == Lookup::Failed) return TemplateChange::Failed;
    if (taken == Lookup::Found && std::strcmp(from, to) != 0) return TemplateChange::NameTaken;
    const Lookup found = store->findTemplateRecord(from);
    if (found == Lookup::Failed) return TemplateChange::Failed;
    if (found == Lookup::NotFound) return TemplateChange::NotFound;
    TemplateRecord record;
    if (store->read(&record, sizeof record) != static_cast<int64_t>(sizeof record)) return TemplateChange::Failed;
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, to, std::strlen(to));
    store->setPosition(store->position() - static_cast<int64_t>(sizeof record));
    if (!store->writeRecord(record)) return TemplateChange::Failed;
    return store->close() ? TemplateChange::Done : TemplateChange::Failed;
}

}  // namespace kelvarion::store
