// Restoring the store: takes a store file of the host's choice over as the store.
#include "store/store_path.h"
#include "store/file_replacement.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {

int32_t restoreTemplate(const char* storePath, const char* path) {
    if (path == nullptr) return 0;
    // A regular file only, opened without waiting: a device such as
    // /dev/zero would be copied until the disk is full, and a FIFO without
    // a writer would hold the call in open for ever.
    const File source = File::openExisting(path, false);
    if (!source) return 0;
    // Only a store is taken over (whole records, the first of them a
    // record): any other file would be read as records by every later call
    // and have records appended to it.
    if (storeContent(source) != Content::Store) return 0;
    // The exclusive lock keeps every other store operation out until the new
    // store is in place; one that was waiting finds the new file and starts
    // again on it. What the store held is not looked at: a restore is how a
    // damaged store is put right.
    std::optional<TemplateStore> store = TemplateStore::open(storePath, TemplateStore::Mode::Replace);
    if (!store) return 0;
    if (replaceWithCopy(source, storePath, kMaxStoreSize)) return 1;
    // A store that this call created only to lock it goes again.
    if (store->created()) removeFile(storePath);
    return 0;
}

}  // namespace kelvarion::store
