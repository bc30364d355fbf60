// Templates through the UTF-8 interface: named seals in a store file of the
// fifteen exports' format, found, saved, loaded, listed with their previews
// and deleted. Names are UTF-8 bytes, stored as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/seal_context.h"
#include "api/seal_description.h"
#include "store/template_record.h"

namespace kelvarion::api {

// The store a call works on: `path`, or with null the fifteen exports' own.
std::string storeAt(const char* path);

// A template read back: its record and where it was.
struct StoredTemplate {
    int32_t index = 0;
    store::TemplateRecord record{};
};

// Each throws a Failure: a bad name (empty, longer than 255 bytes, not
// UTF-8), no such template, or a store that cannot be read or written.
void saveTemplate(SealContext& context, const std::string& store, const char* name, const SealRequest& request);
int32_t findTemplate(const std::string& store, const char* name);
StoredTemplate loadTemplate(const std::string& store, const char* name);
std::vector<StoredTemplate> listTemplates(const std::string& store);
void deleteTemplate(const std::string& store, const char* name);

// Gives template `from` the name `to`; an error when `from` is not there or
// `to` is taken.
void renameTemplate(const std::string& store, const char* from, const char* to);

// A seal as template text (the Base64 line of its shape and block), and
// the template a text holds (no name, index -1, no preview); a seal that
// says more than the block keeps, or a text that is none, is refused.
std::string templateText(const SealRequest& request);
StoredTemplate templateFromText(const char* text, std::size_t size);

// Copies the whole store over the file at `destination` (a regular file or
// none), and takes a copy made so over as the store; the old file, or the
// old store, is left whole on any failure.
void backupStore(const std::string& store, const char* destination);
void restoreStore(const std::string& store, const char* source);

// A record's name as UTF-8: as stored when it is UTF-8, else taken as the
// GBK an old host wrote.
std::string templateName(const store::TemplateRecord& record);

}  // namespace kelvarion::api
