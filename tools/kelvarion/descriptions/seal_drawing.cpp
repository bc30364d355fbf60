#include "descriptions/seal_drawing.h"

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "cli/errors.h"
#include "cli/interface_context.h"
#include "cli/store_problem.h"
#include "descriptions/colour.h"

namespace kelvarion::cli {

namespace {

struct TemplateDeleter {
    void operator()(kelvarion_template* item) const { kelvarion_template_free(item); }
};
using Template = std::unique_ptr<kelvarion_template, TemplateDeleter>;

struct BytesDeleter {
    void operator()(uint8_t* data) const { kelvarion_bytes_free(data); }
};

std::string takeBytes(uint8_t* data, std::size_t size) {
    const std::unique_ptr<uint8_t, BytesDeleter> owned(data);
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A seal the library gives back (a template, a template text) goes through
// the same checks as any other input, so a damaged or foreign one is
// reported, not drawn. The store keeps an emblem only as a number; a round
// seal with one comes back with the star.
SealDescription sealFromStored(const kelvarion_seal& stored, const std::string& sourceName) {
    nlohmann::json object;
    object["shape"] = stored.shape;
    object["fontFace"] = stored.face == nullptr ? "" : stored.face;
    object["text1"] = stored.text1 == nullptr ? "" : stored.text1;
    object["text2"] = stored.text2 == nullptr ? "" : stored.text2;
    object["text3"] = stored.text3 == nullptr ? "" : stored.text3;
    const SealDescription values = sealFromLibrary(stored);
    const std::vector<MeasurementField>& table = measurementFields();
    for (std::size_t i = 0; i < table.size(); ++i) object[table[i].name] = values.measurement(i);
    object["emblem"] = stored.emblem != 0 && stored.shape == KELVARION_SHAPE_ROUND ? kStarEmblem : "none";
    object["colour"] = formatColour(values.colour);
    object["dpi"] = stored.dpi;
    SealDescription seal;
    applySealJson(seal, object, FieldSource{sourceName, false, {}, {}});
    return seal;
}

// The store keeps one face and weight for the texts, no sequence number and
// an inner border as wide as the border: what a seal says beyond that is
// named and left out.
SealDescription storable(const SealDescription& seal) {
    if (seal.styles.empty()) return seal;
    std::string fields;
    const nlohmann::ordered_json described = sealToJson(seal);
    for (const StyleField& field : styleFields()) {
        const nlohmann::ordered_json& value = described[field.key];
        const bool set = value.is_string() ? !value.get<std::string>().empty() : value.get<double>() != 0;
        if (!set) continue;
        if (!fields.empty()) fields += ", ";
        fields += field.key;
    }
    warn("the template store keeps one face and weight for the texts, no sequence number and an inner border as "
         "wide as the border: " + fields + " not kept");
    SealDescription plain = seal;
    plain.styles = SealStyles{};
    return plain;
}

Template loadStored(const std::string& name) {
    kelvarion_template* item = nullptr;
    const kelvarion_status status = kelvarion_template_load(interfaceContext(), nullptr, name.c_str(), &item);
    if (status != KELVARION_OK) throwStoreFailure(status, StoreUse::Read);
    return Template(item);
}

// A drawing the library refused: what the seal asks for that cannot be
// drawn (a character no installed font has, a text too long) is bad input;
// anything else a failed operation.
[[noreturn]] void drawingFailed(kelvarion_status status, const std::string& what) {
    if (status == KELVARION_ERROR_FONT_NOT_FOUND || status == KELVARION_ERROR_BAD_ARGUMENT ||
        status == KELVARION_ERROR_SIZE_LIMIT) {
        throw UsageError(interfaceMessage());
    }
    throw OperationError("the library could not draw the seal" + what + ": " + interfaceMessage());
}

}  // namespace

uint32_t registerEmblem(kelvarion_context* context, const SealDescription& seal) {
    if (seal.emblem.empty() || seal.shape != KELVARION_SHAPE_ROUND) return 0;
    if (seal.emblem == kStarEmblem) return KELVARION_EMBLEM_STAR;
    // A file is registered once for each context that draws with it.
    static std::map<std::pair<kelvarion_context*, std::string>, uint32_t> registered;
    const auto key = std::make_pair(context, seal.emblem);
    if (const auto found = registered.find(key); found != registered.end()) return found->second;
    std::error_code error;
    if (!std::filesystem::exists(seal.emblem, error)) {
        throw OperationError("emblem: no such file " + inQuotes(seal.emblem));
    }
    uint32_t number = 0;
    if (kelvarion_emblem_add_bmp_file(context, seal.emblem.c_str(), &number) != KELVARION_OK) {
        throw OperationError("emblem: cannot read " + inQuotes(seal.emblem) +
                             " (not an uncompressed BMP file of 1, 4, 8, 24 or 32 bits per pixel)");
    }
    registered.emplace(key, number);
    return number;
}

kelvarion_seal describeForLibrary(const SealDescription& seal) {
    kelvarion_seal described = librarySeal(seal);
    described.emblem = registerEmblem(interfaceContext(), seal);
    return described;
}

Image drawSeal(const SealDescription& seal) {
    const kelvarion_seal described = describeForLibrary(seal);
    kelvarion_image* image = nullptr;
    const kelvarion_status status = kelvarion_render(interfaceContext(), &described, KELVARION_FORMAT_INK, &image);
    if (status != KELVARION_OK) drawingFailed(status, "");
    return Image(image);
}

std::string sealDocument(const SealDescription& seal, kelvarion_document_format format) {
    const kelvarion_seal described = describeForLibrary(seal);
    uint8_t* data = nullptr;
    std::size_t size = 0;
    const kelvarion_status status = kelvarion_render_document(interfaceContext(), &described, format, &data, &size);
    if (status != KELVARION_OK) drawingFailed(status, format == KELVARION_DOCUMENT_SVG ? " as SVG" : " as PDF");
    return takeBytes(data, size);
}

void saveTemplate(const std::string& name, const SealDescription& seal) {
    const SealDescription plain = storable(seal);
    const kelvarion_seal described = describeForLibrary(plain);
    const kelvarion_status status = kelvarion_template_save(interfaceContext(), nullptr, name.c_str(), &described);
    if (status != KELVARION_OK) throwStoreFailure(status, StoreUse::Write);
    if (described.emblem != 0 && described.emblem != KELVARION_EMBLEM_STAR) {
        warn("the template store cannot keep the picture " + inQuotes(seal.emblem) +
             ": the template keeps only an emblem number and comes back with the star (give --emblem again "
             "when drawing it)");
    }
}

SealDescription loadTemplate(const std::string& name) {
    const Template item = loadStored(name);
    return sealFromStored(*item->seal, "template " + inQuotes(name));
}

std::string storedTemplateText(const std::string& name) {
    const Template item = loadStored(name);
    uint8_t* data = nullptr;
    std::size_t size = 0;
    if (kelvarion_template_to_text(interfaceContext(), item->seal, &data, &size) != KELVARION_OK) {
        throw OperationError("the template " + inQuotes(name) + " has no template text: " + interfaceMessage());
    }
    return takeBytes(data, size);
}

SealDescription sealFromTemplateText(const std::string& text, const std::string& sourceName) {
    kelvarion_template* item = nullptr;
    if (kelvarion_template_from_text(interfaceContext(), text.data(), text.size(), &item) != KELVARION_OK) {
        std::string message = interfaceMessage();
        if (message.rfind("text: ", 0) == 0) message.erase(0, 6);
        throw UsageError(sourceName + ": " + message);
    }
    const Template owned(item);
    return sealFromStored(*item->seal, sourceName);
}

void throwStoreFailure(kelvarion_status status, StoreUse use) {
    // The library's message, its fields named as the command names them.
    std::string message = interfaceMessage();
    for (const auto& [field, said] : {std::pair<std::string, std::string>{"name: ", "the template name: "},
                                      std::pair<std::string, std::string>{"to: ", "the new name: "}}) {
        if (message.compare(0, field.size(), field) == 0) message = said + message.substr(field.size());
    }
    if (status == KELVARION_ERROR_BAD_ARGUMENT || status == KELVARION_ERROR_SIZE_LIMIT ||
        status == KELVARION_ERROR_FONT_NOT_FOUND) {
        throw UsageError(message);
    }
    // The library's reason stands, unless the store's path itself is what
    // is in the way (a link to nothing, a file for a directory), which the
    // command names more exactly.
    if (status == KELVARION_ERROR_IO) throwIfStoreProblem(storeLocation(), use);
    throw OperationError(message);
}

}  // namespace kelvarion::cli
