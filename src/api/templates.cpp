#include "api/templates.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "api/failure.h"
#include "api/render.h"
#include "api/utf8.h"
#include "exchange/template_exchange.h"
#include "parameters/convert_text.h"
#include "store/file_replacement.h"
#include "store/preview.h"
#include "store/store_path.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::api {

using store::Lookup;
using store::TemplateRecord;
using store::TemplateStore;

namespace {

// A name as the store keeps it: GBK bytes, as every host of the library
// passes names. Empty names, names that are not UTF-8 or hold a character
// GBK lacks, and names of more than 255 bytes in GBK are refused.
std::string storedName(const char* name) {
    if (name == nullptr) badArgument("name", "null");
    const std::string_view text(name);
    if (text.empty()) badArgument("name", "empty");
    std::u16string units;
    Utf8Error error{};
    if (!utf8ToUtf16(text, units, error)) badArgument("name", "not UTF-8 at byte " + std::to_string(error.offset));
    const std::string gbk = parameters::utf16ToGbk(units);
    if (parameters::gbkToUtf16(gbk) != units) {
        // The first character that does not come back.
        std::size_t i = 0;
        const std::u16string back = parameters::gbkToUtf16(gbk);
        while (i < units.size() && i < back.size() && units[i] == back[i]) ++i;
        char32_t c = i < units.size() ? units[i] : 0;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        badArgument("name", describeCodePoint(c) + " has no GBK form, in which the store keeps names");
    }
    if (gbk.size() >= store::kNameFieldSize) {
        fail(KELVARION_ERROR_SIZE_LIMIT, "name: " + std::to_string(gbk.size()) + " bytes long in GBK; at most 255 fit");
    }
    return gbk;
}

// The byte forms a name is looked up by: its GBK form, then its UTF-8
// bytes when they differ, as a host that does not convert stores them.
std::vector<std::string> lookupForms(const char* name) {
    std::vector<std::string> forms{storedName(name)};
    if (forms.front() != name && std::strlen(name) < store::kNameFieldSize) forms.emplace_back(name);
    return forms;
}

// Characters of Chinese text: UTF-8 Chinese decodes to these, while GBK
// bytes that happen to be valid UTF-8 decode to Latin, Greek, Cyrillic ...
bool chineseText(std::string_view bytes) {
    std::u16string units;
    Utf8Error error{};
    if (!utf8ToUtf16(bytes, units, error)) return false;
    bool chinese = false;
    for (const char16_t c : units) {
        if (c < 0x80) continue;
        const bool cjk = (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) ||
                         (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
        if (!cjk) return false;
        chinese = true;
    }
    return chinese;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

[[noreturn]] void storeFailure(const std::string& store, const char* what) {
    const int error = errno;
    // A lock not had within the wait: another process held the store all
    // that time (a store call waits for it rather than failing at once).
    if (error == EWOULDBLOCK) {
        fail(KELVARION_ERROR_IO, std::string("the template store ") + quoted(store) + " is busy: another process held it for the whole " +
                                     std::to_string(store::kLockWait.count()) + " s the call waited");
    }
    fail(KELVARION_ERROR_IO, std::string("the template store ") + quoted(store) + " " + what +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

// A file at the store's path that is not a store is never read or written.
[[noreturn]] void notAStore(const std::string& store, const std::string& why) {
    fail(KELVARION_ERROR_IO, quoted(store) + " is not a template store: " + why);
}

// Opens the store; nullopt when there is none to read.
std::optional<TemplateStore> openStore(const std::string& path, TemplateStore::Mode mode) {
    errno = 0;
    std::string why;
    std::optional<TemplateStore> opened = TemplateStore::open(path.c_str(), mode, store::kLockWait, &why);
    if (opened) return opened;
    if (!why.empty()) notAStore(path, why);
    if (mode == TemplateStore::Mode::Read && errno == ENOENT) return std::nullopt;
    storeFailure(path, mode == TemplateStore::Mode::Read ? "cannot be opened" : "cannot be opened or created");
}

std::optional<TemplateStore> openForReading(const std::string& path) {
    return openStore(path, TemplateStore::Mode::Read);
}

[[noreturn]] void notFound(const std::string& store, const char* name) {
    fail(KELVARION_ERROR_NOT_FOUND, std::string("no template named ") + quoted(name) + " in " + quoted(store));
}

}  // namespace

std::string storeAt(const char* path) {
    if (path != nullptr) {
        if (path[0] == '\0') badArgument("store", "an empty path");
        return path;
    }
    char defaultPath[store::kMaxPath];
    store::buildStorePath(defaultPath);
    if (defaultPath[0] == '\0') {
        fail(KELVARION_ERROR_IO, "there is no default template store: no data directory could be found");
    }
    return defaultPath;
}

std::string templateName(const TemplateRecord& record) {
    const std::string_view bytes(record.name, ::strnlen(record.name, sizeof record.name));
    // A name stored in UTF-8 (by a host that does not convert) as it is;
    // the GBK names of every other host converted.
    if (chineseText(bytes)) return std::string(bytes);
    return utf16ToUtf8(parameters::gbkToUtf16(bytes));
}

namespace {

// The store keeps the block alone, as the fifteen exports read it: a seal
// that says more would come back as another seal, so it is not stored.
void requireStorable(const parameters::SealExtension& extension) {
    using parameters::TextSlot;
    const char* field = nullptr;
    const struct {
        TextSlot slot;
        const char* face;
        const char* weight;
    } styles[] = {{TextSlot::Text1, "text1Face", "text1Weight"},
                  {TextSlot::Text2, "text2Face", "text2Weight"},
                  {TextSlot::Text3, "text3Face", "text3Weight"},
                  {TextSlot::Sequence, "sequenceFace", "sequenceWeight"}};
    for (const auto& style : styles) {
        if (field == nullptr && !extension.style(style.slot).face.empty()) field = style.face;
        if (field == nullptr && extension.style(style.slot).weight != 0) field = style.weight;
    }
    if (field == nullptr && !extension.sequence.empty()) field = "sequence";
    if (field == nullptr && extension.innerBorderWidth != 0) field = "innerBorderWidth";
    if (field == nullptr && !extension.empty()) field = "sequence";
    if (field != nullptr) {
        badArgument(field, "the template store keeps what the fifteen exports draw (one face and weight for the "
                           "texts, no sequence number, an inner border as wide as the border); this seal would "
                           "not come back as it is");
    }
}

}  // namespace

void saveTemplate(SealContext& context, const std::string& path, const char* name, const SealRequest& request) {
    requireStorable(request.extension);
    const std::string stored = storedName(name);
    // The preview comes from the seal itself, rendered as it would be.
    const RenderedSeal rendered = renderRequest(context, request, 1);
    TemplateRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, stored.data(), stored.size());
    record.shape = request.shape;
    record.parameters = request.block;
    const store::Preview preview = store::computePreview(rendered.pixels, static_cast<uint32_t>(rendered.width),
                                                         static_cast<uint32_t>(rendered.height));
    std::memcpy(record.preview, preview.data(), preview.size());

    std::optional<TemplateStore> opened = openStore(path, TemplateStore::Mode::Update);
    // Found or not, the position is where the record belongs.
    if (opened->findTemplateRecord(stored.c_str()) == Lookup::Failed) storeFailure(path, "cannot be read");
    if (!opened->writeRecord(record)) storeFailure(path, "cannot be written (or would pass 2 GiB)");
    if (opened->created()) store::syncDirectory(store::storeDirectory(path.c_str()));
    if (!opened->close()) storeFailure(path, "cannot be closed");
}

// Looks the name up in each of its forms; the store's position is then at
// the record found.
void lookUp(TemplateStore& opened, const std::string& path, const char* name) {
    for (const std::string& form : lookupForms(name)) {
        const Lookup found = opened.findTemplateRecord(form.c_str());
        if (found == Lookup::Failed) storeFailure(path, "cannot be read");
        if (found == Lookup::Found) return;
    }
    notFound(path, name);
}

int32_t findTemplate(const std::string& path, const char* name) {
    lookupForms(name);  // a bad name is refused before the store is looked at
    std::optional<TemplateStore> opened = openForReading(path);
    if (!opened) notFound(path, name);
    lookUp(*opened, path, name);
    return static_cast<int32_t>(opened->position() / static_cast<int64_t>(store::kRecordSize));
}

StoredTemplate loadTemplate(const std::string& path, const char* name) {
    lookupForms(name);
    std::optional<TemplateStore> opened = openForReading(path);
    if (!opened) notFound(path, name);
    lookUp(*opened, path, name);
    StoredTemplate stored;
    stored.index = static_cast<int32_t>(opened->position() / static_cast<int64_t>(store::kRecordSize));
    const int64_t read = opened->read(&stored.record, sizeof stored.record);
    if (read < 0) storeFailure(path, "cannot be read");
    if (read != static_cast<int64_t>(sizeof stored.record)) {
        fail(KELVARION_ERROR_IO, "the template " + quoted(name) + " is cut short at the end of " + quoted(path));
    }
    return stored;
}

std::vector<StoredTemplate> listTemplates(const std::string& path) {
    std::vector<StoredTemplate> all;
    std::optional<TemplateStore> opened = openForReading(path);
    if (!opened) return all;  // no store: no templates
    // A record cut short at the end is not a template.
    for (int32_t index = 0;; ++index) {
        StoredTemplate stored;
        stored.index = index;
        const int64_t read = opened->read(&stored.record, sizeof stored.record);
        if (read < 0) storeFailure(path, "cannot be read");
        if (read != static_cast<int64_t>(sizeof stored.record)) break;
        all.push_back(stored);
    }
    return all;
}

void deleteTemplate(const std::string& path, const char* name) {
    for (const std::string& form : lookupForms(name)) {
        errno = 0;
        std::string why;
        switch (store::deleteTemplate(path.c_str(), form.c_str(), &why)) {
            case store::TemplateChange::Done: return;
            case store::TemplateChange::NotFound: continue;
            case store::TemplateChange::NotAStore: notAStore(path, why);
            case store::TemplateChange::NameTaken:
            case store::TemplateChange::Failed: storeFailure(path, "cannot be rewritten");
        }
    }
    notFound(path, name);
}

void renameTemplate(const std::string& path, const char* from, const char* to) {
    const std::vector<std::string> forms = lookupForms(from);
    const std::string stored = storedName(to);
    for (const std::string& form : forms) {
        errno = 0;
        std::string why;
        switch (store::renameTemplate(path.c_str(), form.c_str(), stored.c_str(), &why)) {
            case store::TemplateChange::Done: return;
            case store::TemplateChange::NotFound: continue;
            case store::TemplateChange::NotAStore: notAStore(path, why);
            case store::TemplateChange::NameTaken:
                fail(KELVARION_ERROR_BAD_ARGUMENT,
                     std::string("to: a template named ") + quoted(to) + " is already in " + quoted(path));
            case store::TemplateChange::Failed: storeFailure(path, "cannot be written");
        }
    }
    notFound(path, from);
}

std::string templateText(const SealRequest& request) {
    requireStorable(request.extension);
    const exchange::TemplateBytes bytes{request.shape, request.block};
    std::string text(exchange::kTemplateTextLength + 1, '\0');
    exchange::encodeBase64(reinterpret_cast<const uint8_t*>(&bytes), sizeof bytes, text.data());
    text.pop_back();
    return text;
}

StoredTemplate templateFromText(const char* text, std::size_t size) {
    if (text == nullptr) badArgument("text", "null");
    // Spaces and line breaks (a text wrapped or ended by a line) are no part of it.
    std::string compact;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact.push_back(c);
    }
    if (compact.size() != exchange::kTemplateTextLength) {
        badArgument("text", "a template text is " + std::to_string(exchange::kTemplateTextLength) +
                                " Base64 characters, not " + std::to_string(compact.size()));
    }
    const std::optional<exchange::TemplateBytes> bytes = exchange::decodeTemplateText(compact.c_str());
    if (!bytes) badArgument("text", "not a template text");
    StoredTemplate stored;
    stored.index = -1;
    std::memset(&stored.record, 0, sizeof stored.record);
    stored.record.shape = bytes->shape;
    stored.record.parameters = bytes->parameters;
    return stored;
}

void backupStore(const std::string& path, const char* destination) {
    if (destination == nullptr || destination[0] == '\0') badArgument("path", destination == nullptr ? "null" : "empty");
    // Decided before anything is opened: a backup replaces a regular file
    // or makes a new one, and nothing else.
    if (!store::replaceableDestination(destination)) {
        badArgument("path", quoted(destination) + " is not a regular file (a backup replaces only a file)");
    }
    // The shared lock keeps saves out while the copy is made, so the copy
    // holds only whole records.
    std::optional<TemplateStore> opened = openForReading(path);
    if (!opened) fail(KELVARION_ERROR_NOT_FOUND, "there is no template store to back up (" + quoted(path) + ")");
    errno = 0;
    if (!store::replaceWithCopy(opened->file(), destination)) {
        const int error = errno;
        fail(KELVARION_ERROR_IO, "cannot write the backup " + quoted(destination) +
                                     (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
}

void restoreStore(const std::string& path, const char* source) {
    if (source == nullptr || source[0] == '\0') badArgument("path", source == nullptr ? "null" : "empty");
    // A regular file only, opened without waiting: a device would be copied
    // until the disk is full, a FIFO without a writer would block for ever.
    errno = 0;
    store::File::Failure failure = store::File::Failure::None;
    const store::File file = store::File::openExisting(source, false, &failure);
    if (!file) {
        if (failure == store::File::Failure::NotRegular) badArgument("path", quoted(source) + " is not a regular file");
        const int error = errno;
        fail(KELVARION_ERROR_IO, "cannot read " + quoted(source) +
                                     (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
    // Only a store is taken over: any other file would be read as records
    // by every later call and have records appended to it.
    std::string why;
    switch (store::storeContent(file, &why)) {
        case store::Content::Store: break;
        case store::Content::NotAStore: badArgument("path", quoted(source) + " is not a template store: " + why);
        case store::Content::Unreadable: fail(KELVARION_ERROR_IO, "cannot read " + quoted(source));
    }
    // The exclusive lock keeps every other store call out until the new
    // store is in place; what the store held is not looked at (a restore is
    // how a damaged store is put right).
    errno = 0;
    std::optional<TemplateStore> opened = openStore(path, TemplateStore::Mode::Replace);
    errno = 0;
    if (store::replaceWithCopy(file, path, store::kMaxStoreSize)) return;
    const int error = errno;
    // A store that this call created only to lock it goes again.
    if (opened->created()) store::removeFile(path.c_str());
    fail(KELVARION_ERROR_IO, "cannot restore the template store " + quoted(path) + " from " + quoted(source) +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

}  // namespace kelvarion::api
