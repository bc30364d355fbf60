#include "descriptions/seal_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "cli/errors.h"
#include "descriptions/colour.h"
#include "cli/gbk_text.h"
#include "kelvarion.h"
#include "kelvarion_seal.h"
#include "cli/interface_context.h"
#include "cli/store_problem.h"
#include "cli/template_names.h"

namespace kelvarion::cli {

namespace {

// The star bitmap is drawn at the emblem's own canvas resolution (twice the
// image's), so the library's sampling maps it one to one; this bounds it.
constexpr int32_t kMinStarSide = 16;
constexpr int32_t kMaxStarSide = 2048;

struct GbkTexts {
    std::string face, text1, text2, text3;
};

GbkTexts gbkTexts(const SealDescription& seal) {
    return {utf8ToGbk(seal.fontFace, "fontFace"), utf8ToGbk(seal.text1, "text1"), utf8ToGbk(seal.text2, "text2"),
            utf8ToGbk(seal.text3, "text3")};
}

// The fields the library hands back (LoadFromTemplate, LoadFromBase64).
struct LoadedFields {
    int32_t shape = 0;
    char face[64] = {};
    char text1[512] = {};
    char text2[512] = {};
    char text3[512] = {};
    double measurements[20] = {};
    uint32_t emblemNumber = 0;
    uint32_t colour = 0;
    uint32_t dpi = 0;
};

// Loaded fields go through the same checks as any other input, so a
// damaged or foreign template is reported, not drawn.
SealDescription sealFromFields(const LoadedFields& fields, const std::string& sourceName) {
    nlohmann::json object;
    object["shape"] = fields.shape;
    object["fontFace"] = gbkToUtf8(fields.face);
    object["text1"] = gbkToUtf8(fields.text1);
    object["text2"] = gbkToUtf8(fields.text2);
    object["text3"] = gbkToUtf8(fields.text3);
    const std::vector<MeasurementField>& table = measurementFields();
    for (std::size_t i = 0; i < table.size(); ++i) object[table[i].name] = fields.measurements[i];
    // The store keeps only the emblem's number; this program registers its
    // one emblem as number 1, the star unless told otherwise.
    object["emblem"] = fields.emblemNumber != 0 && fields.shape == KELVARION_SEAL_ROUND ? kStarEmblem : "none";
    object["colour"] = formatColour(fields.colour);
    object["dpi"] = fields.dpi;
    SealDescription seal;
    applySealJson(seal, object, FieldSource{sourceName, false, {}, {}});
    return seal;
}

bool loadStoredBytes(const std::string& storedName, LoadedFields& f) {
    double* m = f.measurements;
    return LoadFromTemplate(&f.shape, storedName.c_str(), f.face, f.text1, f.text2, f.text3, &m[0], &m[1], &m[2],
                            &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14],
                            &m[15], &m[16], &m[17], &m[18], &m[19], &f.emblemNumber, &f.colour, &f.dpi) != 0;
}

// The GBK name first; then the UTF-8 bytes an earlier version stored.
LoadedFields loadStoredFields(const std::string& name) {
    LoadedFields f;
    for (const std::string& form : templateNameForms(name)) {
        if (loadStoredBytes(form, f)) return f;
    }
    throwIfStoreProblem(storeLocation(), StoreUse::Read);
    throw OperationError("no template named " + inQuotes(name) + " in " + inQuotes(storeLocation()));
}

int32_t starSide(const SealDescription& seal) {
    const int64_t canvasPixels = imagePixels(seal.measurement(kEmblemSize), seal.dpi) * 2;
    return static_cast<int32_t>(std::clamp<int64_t>(canvasPixels, kMinStarSide, kMaxStarSide));
}

// A seal that says more than MakeSeal's arguments (its styles) is drawn
// through the UTF-8 interface, with the star or no emblem.
kelvarion_seal styledSeal(const SealDescription& seal) {
    if (seal.shape == KELVARION_SEAL_ROUND && !seal.emblem.empty() && seal.emblem != kStarEmblem) {
        throw UsageError("emblem: a BMP file's emblem is drawn only with the seal's one face and without a sequence "
                         "number or an inner border width of its own (the star is drawn with them)");
    }
    return librarySeal(seal);
}

// The last image the UTF-8 interface drew, bottom-up in rows of 4 bytes as
// MakeSeal's: valid until the next drawing, as MakeSeal's is.
std::vector<uint8_t>& styledPixels() {
    static std::vector<uint8_t> pixels;
    return pixels;
}

InkImage drawStyledSeal(const SealDescription& seal) {
    const kelvarion_seal described = styledSeal(seal);
    kelvarion_image* image = nullptr;
    if (kelvarion_render(interfaceContext(), &described, KELVARION_FORMAT_INK, &image) != KELVARION_OK) {
        throw OperationError("the library could not draw the seal: " + interfaceMessage());
    }
    const std::size_t stride = (static_cast<std::size_t>(image->width) + 3) & ~std::size_t{3};
    std::vector<uint8_t>& pixels = styledPixels();
    pixels.assign(stride * image->height, 0);
    for (uint32_t y = 0; y < image->height; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(image->height - 1 - y) * stride,
                    image->pixels + static_cast<std::size_t>(y) * image->stride, image->width);
    }
    const InkImage ink{pixels.data(), static_cast<int32_t>(image->width), static_cast<int32_t>(image->height),
                       seal.colour, seal.dpi};
    kelvarion_image_free(image);
    return ink;
}

}  // namespace

EmblemRegistry::~EmblemRegistry() {
    for (uint32_t i = 0; i < count_; ++i) DeleteHostBitmap(bitmaps_[i]);
}

uint32_t EmblemRegistry::add(HBITMAP__* bitmap) {
    if (count_ == std::size(bitmaps_) || AddImage(bitmap) == 0) {
        DeleteHostBitmap(bitmap);
        throw OperationError("emblem: the library cannot register another emblem");
    }
    bitmaps_[count_++] = bitmap;
    return count_;
}

uint32_t EmblemRegistry::emblemNumber(const SealDescription& seal) {
    if (seal.emblem.empty() || seal.shape != KELVARION_SEAL_ROUND) return 0;
    if (seal.emblem == kStarEmblem) {
        HBITMAP bitmap = CreateStarBitmap(starSide(seal));
        if (bitmap == nullptr) throw OperationError("emblem: cannot create the star bitmap");
        return add(bitmap);
    }
    std::error_code error;
    if (!std::filesystem::exists(seal.emblem, error)) {
        throw OperationError("emblem: no such file " + inQuotes(seal.emblem));
    }
    HBITMAP bitmap = LoadHostBitmap(seal.emblem.c_str());
    if (bitmap == nullptr) {
        throw OperationError("emblem: cannot read " + inQuotes(seal.emblem) +
                             " (not an uncompressed BMP file of 1, 4, 8, 24 or 32 bits per pixel)");
    }
    return add(bitmap);
}

InkImage drawSeal(const SealDescription& seal, uint32_t emblemNumber) {
    if (!seal.styles.empty()) return drawStyledSeal(seal);
    const GbkTexts texts = gbkTexts(seal);
    const auto& m = seal.measurements;
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    HDC dc = MakeSeal(seal.shape, texts.face.c_str(), texts.text1.c_str(), texts.text2.c_str(), texts.text3.c_str(),
                      m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
                      m[14], m[15], m[16], m[17], m[18], m[19], emblemNumber, seal.colour, seal.dpi, &pixels,
                      &width, &height);
    if (dc == nullptr) throw OperationError("the library could not draw the seal");
    return InkImage{pixels, width, height, seal.colour, seal.dpi};
}

std::string sealDocument(const SealDescription& seal, uint32_t emblemNumber, int32_t format) {
    if (!seal.styles.empty()) {
        const kelvarion_seal described = styledSeal(seal);
        uint8_t* data = nullptr;
        std::size_t size = 0;
        const kelvarion_document_format kind =
            format == KELVARION_VECTOR_SVG ? KELVARION_DOCUMENT_SVG : KELVARION_DOCUMENT_PDF;
        if (kelvarion_render_document(interfaceContext(), &described, kind, &data, &size) != KELVARION_OK) {
            throw OperationError("the library could not draw the seal as " +
                                 std::string(format == KELVARION_VECTOR_SVG ? "SVG" : "PDF") + ": " + interfaceMessage());
        }
        std::string bytes(reinterpret_cast<const char*>(data), size);
        kelvarion_bytes_free(data);
        return bytes;
    }
    const GbkTexts texts = gbkTexts(seal);
    const auto& m = seal.measurements;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (MakeSealVector(format, seal.shape, texts.face.c_str(), texts.text1.c_str(), texts.text2.c_str(),
                       texts.text3.c_str(), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                       m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19], emblemNumber, seal.colour, seal.dpi,
                       &data, &size) == 0) {
        throw OperationError("the library could not draw the seal as " +
                             std::string(format == KELVARION_VECTOR_SVG ? "SVG" : "PDF"));
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FreeVectorData(data);
    return bytes;
}

void saveTemplate(const std::string& name, const SealDescription& seal, uint32_t emblemNumber,
                  const InkImage& image) {
    const GbkTexts texts = gbkTexts(seal);
    const auto& m = seal.measurements;
    const std::string storedName = storedTemplateName(name);
    if (SaveToTemplate(seal.shape, storedName.c_str(), texts.face.c_str(), texts.text1.c_str(), texts.text2.c_str(),
                       texts.text3.c_str(), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
                       m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19], emblemNumber, seal.colour,
                       seal.dpi, image.pixels, static_cast<uint32_t>(image.width),
                       static_cast<uint32_t>(image.height)) == 0) {
        throwIfStoreProblem(storeLocation(), StoreUse::Write);
        throw OperationError("cannot write the template store " + inQuotes(storeLocation()));
    }
}

SealDescription loadTemplate(const std::string& name) {
    return sealFromFields(loadStoredFields(name), "template " + inQuotes(name));
}

std::string templateText(const SealDescription& seal, uint32_t emblemNumber) {
    const GbkTexts texts = gbkTexts(seal);
    const auto& m = seal.measurements;
    std::string text(static_cast<std::size_t>(GetTemplateBase64Size()) + 1, '\0');
    TemplateToBase64(seal.shape, text.data(), texts.face.c_str(), texts.text1.c_str(), texts.text2.c_str(),
                     texts.text3.c_str(), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                     m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19], emblemNumber, seal.colour, seal.dpi);
    text.resize(text.size() - 1);
    return text;
}

std::string storedTemplateText(const std::string& name) {
    const LoadedFields f = loadStoredFields(name);
    const double* m = f.measurements;
    std::string text(static_cast<std::size_t>(GetTemplateBase64Size()) + 1, '\0');
    TemplateToBase64(f.shape, text.data(), f.face, f.text1, f.text2, f.text3, m[0], m[1], m[2], m[3], m[4], m[5],
                     m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19],
                     f.emblemNumber, f.colour, f.dpi);
    text.resize(text.size() - 1);
    return text;
}

SealDescription sealFromTemplateText(const std::string& input, const std::string& sourceName) {
    std::string text;
    for (char c : input) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') text.push_back(c);
    }
    const auto expected = static_cast<std::size_t>(GetTemplateBase64Size());
    if (text.size() != expected) {
        throw UsageError(sourceName + ": a template text is " + std::to_string(expected) + " Base64 characters, not " +
                         std::to_string(text.size()));
    }
    LoadedFields f;
    double* m = f.measurements;
    if (LoadFromBase64(&f.shape, text.c_str(), f.face, f.text1, f.text2, f.text3, &m[0], &m[1], &m[2], &m[3], &m[4],
                       &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &m[16],
                       &m[17], &m[18], &m[19], &f.emblemNumber, &f.colour, &f.dpi) == 0) {
        throw UsageError(sourceName + ": not a template text");
    }
    return sealFromFields(f, sourceName);
}

std::string storeLocation() {
    // The library's rule: $XDG_DATA_HOME (when absolute), else ~/.local/share.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = "~/.local/share";
    }
    return (base / "kelvarion" / "ZUMKelvarion.dat").string();
}

bool hasLegacyTemplate(const std::string& name) {
    const std::string legacy = legacyTemplateName(name);
    LoadedFields f;
    return !legacy.empty() && loadStoredBytes(legacy, f);
}

}  // namespace kelvarion::cli
