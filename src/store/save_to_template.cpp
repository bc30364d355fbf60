// Saving a template: stores a seal's shape, parameters and preview under a name.
#include <cstring>

#include "store/store_path.h"
#include "store/preview.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {

int32_t saveToTemplate(const char* storePath, int32_t shape, const char* name, const parameters::SealArguments& arguments,
                       const uint8_t* pixels, uint32_t width, uint32_t height) {
    // The name field holds 255 bytes and a terminator.
    if (name == nullptr || ::strnlen(name, kNameFieldSize) == kNameFieldSize) return 0;
    if (pixels == nullptr && width != 0 && height != 0) return 0;

    // Everything is built before the store is touched, so the lock is held
    // only for the lookup and the one write.
    TemplateRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, name, std::strlen(name));
    record.shape = shape;
    record.parameters = parameters::buildSealParameters(arguments);
    const Preview preview = computePreview(pixels, width, height);
    std::memcpy(record.preview, preview.data(), preview.size());

    std::optional<TemplateStore> store = TemplateStore::open(storePath, TemplateStore::Mode::Update);
    if (!store) return 0;
    // Found or not, the position is where the record belongs: the start of
    // the record with this name, or where a new one is appended.
    if (store->findTemplateRecord(name) == Lookup::Failed) return 0;
    if (!store->writeRecord(record)) return 0;
    if (store->created()) syncDirectory(storeDirectory(storePath));
    return store->close() ? 1 : 0;
}

}  // namespace kelvarion::store
