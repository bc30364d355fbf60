// The UTF-8 interface's templates.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/exports.h"
#include "api/seal_description.h"
#include "api/templates.h"

using namespace kelvarion;

namespace {

// A template and everything its pointers point at, in one object that the
// caller frees through `item`: a first member of a class without virtual
// functions or bases lies at its start.
struct OwnedTemplate {
    // Stays the first member, since kelvarion_template_free casts the caller's pointer to it
    // straight back to the whole object.
    kelvarion_template item{};
    std::string name;
    api::SealTexts texts;
    kelvarion_seal seal{};
};

// Leaves pointers into `owned` itself (its name, its seal, the seal's texts), so `owned` has to be
// at its final address before the call and must not be moved or copied afterwards: even a moved
// short string may keep its characters inside the string object.
void fill(OwnedTemplate& owned, const api::StoredTemplate& stored) {
    owned.name = api::templateName(stored.record);
    owned.seal = api::sealFromBlock(stored.record.shape, stored.record.parameters, owned.texts);
    owned.item.name = owned.name.c_str();
    owned.item.seal = &owned.seal;
    owned.item.index = stored.index;
    // Stored previews start with the bottom row.
    for (std::size_t row = 0; row < store::kPreviewSide; ++row) {
        // Turns the rows over: row 0 of the item comes from row kPreviewSide - 1 of the record,
        // and the last row from row 0.
        std::memcpy(owned.item.preview + row * store::kPreviewSide,
                    stored.record.preview + (store::kPreviewSide - 1 - row) * store::kPreviewSide,
                    store::kPreviewSide);
    }
}

// A list and its entries' storage, freed through `list` the same way.
struct OwnedList {
    kelvarion_template_list list{};
    std::vector<OwnedTemplate> owned;
    // The caller walks a plain array of kelvarion_template, whose stride is smaller than an
    // OwnedTemplate's, so the items are gathered here a second time.
    std::vector<kelvarion_template> items;
};

}  // namespace

extern "C" {

// The store path is checked first, then the seal, then the name; the seal is also rendered for its
// preview before the store is opened, so a refused argument leaves the store untouched.
KELVARION_SEAL_API kelvarion_status kelvarion_template_save(kelvarion_context* context, const char* store,
                                                           const char* name, const kelvarion_seal* seal) noexcept {
    return api::guarded(context, [&] {
        const std::string path = api::storeAt(store);
        api::saveTemplate(context->seal, path, name, api::describeSeal(seal));
    });
}

// The index counts whole records from 0: a record found at byte 2 * kRecordSize gives 2. A missing
// store and a missing name both end in KELVARION_ERROR_NOT_FOUND.
KELVARION_SEAL_API kelvarion_status kelvarion_template_find(kelvarion_context* context, const char* store,
                                                           const char* name, int32_t* index) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(index, "index");
        *index = api::findTemplate(api::storeAt(store), name);
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_template_load(kelvarion_context* context, const char* store,
                                                           const char* name, kelvarion_template** result) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(result, "result");
        const api::StoredTemplate stored = api::loadTemplate(api::storeAt(store), name);
        // Held by the unique_ptr until fill has returned, so a throw on the way frees it; release
        // comes last, when nothing can fail any more.
        auto owned = std::make_unique<OwnedTemplate>();
        fill(*owned, stored);
        *result = &owned.release()->item;
    });
}

// A store that does not exist is no error here: the result is a list with count 0 and null
// templates.
KELVARION_SEAL_API kelvarion_status kelvarion_template_list_all(kelvarion_context* context, const char* store,
                                                               kelvarion_template_list** result) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(result, "result");
        const std::vector<api::StoredTemplate> all = api::listTemplates(api::storeAt(store));
        auto list = std::make_unique<OwnedList>();
        // Sized once, before any fill: growing the vector later would move the entries and leave
        // their pointers dangling.
        list->owned.resize(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) fill(list->owned[i], all[i]);
        list->items.reserve(all.size());
        // Shallow copies, taken after fill: their name and seal pointers still lead into
        // list->owned, which lives exactly as long as the list.
        for (const OwnedTemplate& owned : list->owned) list->items.push_back(owned.item);
        list->list.count = list->items.size();
        // data() of an empty vector may or may not be null, so an empty list is given null
        // outright.
        list->list.templates = list->items.empty() ? nullptr : list->items.data();
        *result = &list.release()->list;
    });
}

// Tries the name's GBK form, then its UTF-8 bytes where they differ, and stops at the first form
// that is deleted.
KELVARION_SEAL_API kelvarion_status kelvarion_template_delete(kelvarion_context* context, const char* store,
                                                             const char* name) noexcept {
    return api::guarded(context, [&] { api::deleteTemplate(api::storeAt(store), name); });
}

// `from` is looked up in both byte forms, but `to` is written in GBK alone, so a record named in
// UTF-8 bytes comes out with a GBK name.
KELVARION_SEAL_API kelvarion_status kelvarion_template_rename(kelvarion_context* context, const char* store,
                                                             const char* from, const char* to) noexcept {
    return api::guarded(context, [&] { api::renameTemplate(api::storeAt(store), from, to); });
}

KELVARION_SEAL_API kelvarion_status kelvarion_template_default_store(kelvarion_context* context, uint8_t** path,
                                                                    size_t* size) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(path, "path");
        api::requireOutput(size, "size");
        const std::string store = api::storeAt(nullptr);
        api::handOutBytes(reinterpret_cast<const uint8_t*>(store.data()), store.size(), path, size);
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_template_backup(kelvarion_context* context, const char* store,
                                                             const char* path) noexcept {
    return api::guarded(context, [&] { api::backupStore(api::storeAt(store), path); });
}

// Here `path` is the file read and `store` the one replaced, the reverse of
// kelvarion_template_backup.
KELVARION_SEAL_API kelvarion_status kelvarion_template_restore(kelvarion_context* context, const char* store,
                                                              const char* path) noexcept {
    return api::guarded(context, [&] { api::restoreStore(api::storeAt(store), path); });
}

// Refuses the same seals as kelvarion_template_save, as the text holds only shape and block. The
// size handed out counts no terminating null.
KELVARION_SEAL_API kelvarion_status kelvarion_template_to_text(kelvarion_context* context, const kelvarion_seal* seal,
                                                              uint8_t** data, size_t* size) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(data, "data");
        api::requireOutput(size, "size");
        const std::string text = api::templateText(api::describeSeal(seal));
        api::handOutBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), data, size);
    });
}

// Spaces, tabs and line breaks are dropped before the length is checked. With no record behind it,
// the item has index -1 and a preview of zeros.
KELVARION_SEAL_API kelvarion_status kelvarion_template_from_text(kelvarion_context* context, const char* text,
                                                                size_t size, kelvarion_template** result) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(result, "result");
        const api::StoredTemplate stored = api::templateFromText(text, size);
        auto owned = std::make_unique<OwnedTemplate>();
        fill(*owned, stored);
        *result = &owned.release()->item;
    });
}

// Takes what kelvarion_template_load or kelvarion_template_from_text gave, never an entry of a
// list: those lie in OwnedList::items, not at the start of an OwnedTemplate.
KELVARION_SEAL_API void kelvarion_template_free(kelvarion_template* item) noexcept {
    delete reinterpret_cast<OwnedTemplate*>(item);
}

// Frees the entries with the list, so names and seals read from it end here too.
KELVARION_SEAL_API void kelvarion_template_list_free(kelvarion_template_list* list) noexcept {
    delete reinterpret_cast<OwnedList*>(list);
}

}  // extern "C"
