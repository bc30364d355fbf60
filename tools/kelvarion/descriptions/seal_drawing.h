// The seal drawn, stored and exchanged through the library's UTF-8
// interface (kelvarion_seal.h), on the command's one context: the emblem
// registered there, the texts passed as they are.
#pragma once

#include <cstdint>
#include <string>

#include "cli/store_problem.h"
#include "descriptions/seal_description.h"
#include "kelvarion_seal.h"
#include "output/image_output.h"

namespace kelvarion::cli {

// The library's emblem for the seal on `context`: 0 when it has none (or is
// not round, the only shape with an emblem), the star, or a BMP file
// registered on the context. OperationError naming the file when it is
// missing or no BMP file the library reads.
uint32_t registerEmblem(kelvarion_context* context, const SealDescription& seal);

// The library's description of the seal with its emblem registered on the
// command's context; its texts point into `seal`.
kelvarion_seal describeForLibrary(const SealDescription& seal);

// Draws the seal as an ink image.
Image drawSeal(const SealDescription& seal);

// The seal as an SVG or PDF document.
std::string sealDocument(const SealDescription& seal, kelvarion_document_format format);

// Stores the seal under `name` in the library's store; the store keeps one
// face and weight for the texts, so the styles are not stored (a warning
// names them), nor a picture emblem (the star comes back in its place).
void saveTemplate(const std::string& name, const SealDescription& seal);

// Loads a stored template by name; OperationError if there is none.
SealDescription loadTemplate(const std::string& name);

// A stored template's Base64 text, and the seal such a text holds.
std::string storedTemplateText(const std::string& name);
SealDescription sealFromTemplateText(const std::string& text, const std::string& sourceName);

// The library's message of a failed store call in the command's words:
// the template name's field ("name: ...") said so; UsageError for a bad
// name, OperationError otherwise (naming what stands in the way at the
// store's path for `use`, when something does).
[[noreturn]] void throwStoreFailure(kelvarion_status status, StoreUse use);

}  // namespace kelvarion::cli
