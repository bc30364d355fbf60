// The seal drawn through the library's exports: texts in GBK, the emblem
// registered, MakeSeal called, and the template exports fed with the same
// fields.
#pragma once

#include <cstdint>
#include <string>

#include "output/image_output.h"
#include "descriptions/seal_description.h"

struct HBITMAP__;

namespace kelvarion::cli {

// The emblem bitmaps this process registered with AddImage. The library
// keeps their handles, so they live as long as this object, which outlives
// every drawing.
class EmblemRegistry {
public:
    EmblemRegistry() = default;
    ~EmblemRegistry();
    EmblemRegistry(const EmblemRegistry&) = delete;
    EmblemRegistry& operator=(const EmblemRegistry&) = delete;

    // The emblem number for the seal's emblem, registering it first: 0 when
    // the seal has none (or is not round, the only shape with an emblem).
    uint32_t emblemNumber(const SealDescription& seal);

private:
    uint32_t add(HBITMAP__* bitmap);

    HBITMAP__* bitmaps_[8] = {};
    uint32_t count_ = 0;
};


// Draws the seal with MakeSeal. The image stays valid until the next drawing.
InkImage drawSeal(const SealDescription& seal, uint32_t emblemNumber);

// The seal as an SVG (format 1) or PDF (2) document, from MakeSealVector.
std::string sealDocument(const SealDescription& seal, uint32_t emblemNumber, int32_t format);

// Stores the seal and its image under `name` (UTF-8; stored in GBK) with
// SaveToTemplate.
void saveTemplate(const std::string& name, const SealDescription& seal, uint32_t emblemNumber,
                  const InkImage& image);

// Loads a stored template by name (UTF-8), also one an earlier version
// stored under the UTF-8 bytes; OperationError if there is none.
SealDescription loadTemplate(const std::string& name);

// The template's Base64 text (TemplateToBase64), and back (LoadFromBase64).
std::string templateText(const SealDescription& seal, uint32_t emblemNumber);
// A stored template's Base64 text, its fields passed on exactly as stored.
std::string storedTemplateText(const std::string& name);
SealDescription sealFromTemplateText(const std::string& text, const std::string& sourceName);

// Where the library keeps its store, for messages.
std::string storeLocation();

// Whether the store holds a record under the name's UTF-8 bytes, as earlier
// versions of this command stored names.
bool hasLegacyTemplate(const std::string& name);

}  // namespace kelvarion::cli
