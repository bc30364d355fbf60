// Backing the store up: copies the whole store to a file of the host's choice.
#include "store/file_replacement.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {

int32_t backupTemplate(const char* storePath, const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    // Decided before anything is opened for writing: the copy replaces a
    // regular file or makes a new one, and nothing else.
    if (!replaceableDestination(path)) return 0;
    // The shared lock keeps saves out while the copy is made, so the copy
    // holds only whole records.
    std::optional<TemplateStore> store = TemplateStore::open(storePath, TemplateStore::Mode::Read);
    if (!store) return 0;
    return replaceWithCopy(store->file(), path) ? 1 : 0;
}

}  // namespace kelvarion::store
