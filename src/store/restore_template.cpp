// Restoring the store: takes a file of the host's choice over as the store.
#include "store/store_path.h"
#include "store/file_replacement.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {

int32_t restoreTemplate(const char* storePath, const char* path) {
    if (path == nullptr) return 0;
    const File source = File::openExisting(path, false);
    if (!source || source.isDirectory()) return 0;
    // The exclusive lock keeps every other store operation out until the new
    // store is in place; one that was waiting finds the new file and starts
    // again on it. The file is accepted as it is, whatever it holds.
    std::optional<TemplateStore> store = TemplateStore::open(storePath, TemplateStore::Mode::Update);
    if (!store) return 0;
    if (replaceWithCopy(source, storePath)) return 1;
    // A store that this call created only to lock it goes again.
    if (store->created()) removeFile(storePath);
    return 0;
}

}  // namespace kelvarion::store
