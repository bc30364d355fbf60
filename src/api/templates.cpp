#include "api/templates.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

#include "api/failure.h"
#include "api/render.h"
#include "api/utf8.h"
#include "parameters/convert_text.h"
#include "store/file_replacement.h"
#include "store/preview.h"
#include "store/store_path.h"
#include "store/template_store.h"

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
    {
        // A store that is not there holds nothing to delete, and is not
        // created just to find that out.
        if (!openForReading(path)) notFound(path, name);
    }
    errno = 0;
    std::optional<TemplateStore> opened = TemplateStore::open(path.c_str(), TemplateStore::Mode::Update);
    if (!opened) storeFailure(path, "cannot be opened");
    const Lookup found = opened->findTemplateRecord(name);
    if (found == Lookup::Failed) storeFailure(path, "cannot be read");
    if (found == Lookup::NotFound) {
        if (opened->created()) ::unlink(path.c_str());
        notFound(path, name);
    }
    const int64_t removed = opened->position();

    // The other records, in order, into a scratch file that then replaces
    // the store as a whole; the exclusive lock keeps every other store
    // operation out until it is in place.
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, FileCloser> scratch(std::tmpfile());
    if (!scratch) storeFailure(path, "cannot be rewritten (no scratch file)");
    std::vector<uint8_t> buffer(1 << 20);
    opened->setPosition(0);
    for (;;) {
        const int64_t start = opened->position();
        const int64_t read = opened->read(buffer.data(), buffer.size());
        if (read < 0) storeFailure(path, "cannot be read");
        if (read == 0) break;
        // Leave out the bytes of the removed record that this chunk holds.
        const int64_t end = start + read;
        const int64_t cutFrom = std::max(start, removed);
        const int64_t cutTo = std::min(end, removed + static_cast<int64_t>(store::kRecordSize));
        auto write = [&](int64_t from, int64_t to) {
            if (to <= from) return;
            const auto count = static_cast<std::size_t>(to - from);
            if (std::fwrite(buffer.data() + (from - start), 1, count, scratch.get()) != count) {
                storeFailure(path, "cannot be rewritten");
            }
        };
        if (cutFrom < cutTo) {
            write(start, cutFrom);
            write(cutTo, end);
        } else {
            write(start, end);
        }
    }
    if (std::fflush(scratch.get()) != 0) storeFailure(path, "cannot be rewritten");
    if (!store::replaceWithCopy(fileno(scratch.get()), path)) storeFailure(path, "cannot be replaced");
}

}  // namespace kelvarion::api
