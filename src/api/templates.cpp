#include "api/templates.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "api/failure.h"
#include "api/render.h"
#include "api/utf8.h"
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

void checkName(const char* name) {
    if (name == nullptr) badArgument("name", "null");
    const std::size_t length = std::strlen(name);
    if (length == 0) badArgument("name", "empty");
    if (length >= store::kNameFieldSize) {
        fail(KELVARION_ERROR_SIZE_LIMIT, "name: " + std::to_string(length) + " bytes long; at most 255 fit");
    }
    if (!isUtf8(name)) badArgument("name", "not UTF-8");
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

[[noreturn]] void storeFailure(const std::string& store, const char* what) {
    const int error = errno;
    fail(KELVARION_ERROR_IO, std::string("the template store ") + quoted(store) + " " + what +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

// Opens the store for reading; nullopt when there is none.
std::optional<TemplateStore> openForReading(const std::string& path) {
    errno = 0;
    std::optional<TemplateStore> opened = TemplateStore::open(path.c_str(), TemplateStore::Mode::Read);
    if (!opened && errno != ENOENT) storeFailure(path, "cannot be opened");
    return opened;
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
    if (isUtf8(bytes)) return std::string(bytes);
    return utf16ToUtf8(parameters::gbkToUtf16(bytes));
}

void saveTemplate(SealContext& context, const std::string& path, const char* name, const SealRequest& request) {
    checkName(name);
    // The preview comes from the seal itself, rendered as it would be.
    const RenderedSeal rendered = renderRequest(context, request, 1);
    TemplateRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, name, std::strlen(name));
    record.shape = request.shape;
    record.parameters = request.block;
    const store::Preview preview = store::computePreview(rendered.pixels, static_cast<uint32_t>(rendered.width),
                                                         static_cast<uint32_t>(rendered.height));
    std::memcpy(record.preview, preview.data(), preview.size());

    errno = 0;
    std::optional<TemplateStore> opened = TemplateStore::open(path.c_str(), TemplateStore::Mode::Update);
    if (!opened) storeFailure(path, "cannot be opened or created");
    // Found or not, the position is where the record belongs.
    if (opened->findTemplateRecord(name) == Lookup::Failed) storeFailure(path, "cannot be read");
    if (!opened->writeRecord(record)) storeFailure(path, "cannot be written (or would pass 2 GiB)");
    if (opened->created()) store::syncDirectory(store::storeDirectory(path.c_str()));
    if (!opened->close()) storeFailure(path, "cannot be closed");
}

int32_t findTemplate(const std::string& path, const char* name) {
    checkName(name);
    std::optional<TemplateStore> opened = openForReading(path);
    if (!opened) notFound(path, name);
    const Lookup found = opened->findTemplateRecord(name);
    if (found == Lookup::Failed) storeFailure(path, "cannot be read");
    if (found == Lookup::NotFound) notFound(path, name);
    return static_cast<int32_t>(opened->position() / static_cast<int64_t>(store::kRecordSize));
}

StoredTemplate loadTemplate(const std::string& path, const char* name) {
    checkName(name);
    std::optional<TemplateStore> opened = openForReading(path);
    if (!opened) notFound(path, name);
    const Lookup found = opened->findTemplateRecord(name);
    if (found == Lookup::Failed) storeFailure(path, "cannot be read");
    if (found == Lookup::NotFound) notFound(path, name);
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
    checkName(name);
    errno = 0;
    switch (store::deleteTemplate(path.c_str(), name)) {
        case store::TemplateChange::Done: return;
        case store::TemplateChange::NotFound: notFound(path, name);
        case store::TemplateChange::NameTaken:
        case store::TemplateChange::Failed: break;
    }
    storeFailure(path, "cannot be rewritten");
}

void renameTemplate(const std::string& path, const char* from, const char* to) {
    checkName(from);
    checkName(to);
    errno = 0;
    switch (store::renameTemplate(path.c_str(), from, to)) {
        case store::TemplateChange::Done: return;
        case store::TemplateChange::NotFound: notFound(path, from);
        case store::TemplateChange::NameTaken:
            fail(KELVARION_ERROR_BAD_ARGUMENT, std::string("to: a template named ") + quoted(to) + " is already in " +
                                                   quoted(path));
        case store::TemplateChange::Failed: break;
    }
    storeFailure(path, "cannot be written");
}

}  // namespace kelvarion::api
