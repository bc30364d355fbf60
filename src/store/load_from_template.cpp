// Loading a template: hands a stored seal back by name, field by field.
#include <cstring>

#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {

int32_t loadFromTemplate(const char* storePath, const char* name, int32_t* shape, const parameters::SealOutputs& outputs) {
    if (name == nullptr || shape == nullptr || !outputs.complete()) return 0;
    std::optional<TemplateStore> store = TemplateStore::open(storePath, TemplateStore::Mode::Read);
    if (!store || store->findTemplateRecord(name) != Lookup::Found) return 0;
    // The whole record is read before anything is handed out, so a record
    // cut short by the end of the store writes no output at all.
    TemplateRecord record;
    if (store->read(&record, sizeof record) != static_cast<int64_t>(sizeof record)) return 0;
    store->close();
    parameters::writeSealOutputs(record.parameters, outputs);
    *shape = record.shape;
    return 1;
}

}  // namespace kelvarion::store
