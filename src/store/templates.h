// The template store's operations, on the store at `storePath` (the store is
// unusable, and every operation returns 0, when the path is empty or names
// a file that is not a store: see TemplateStore::open). Each returns what
// its export returns.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/gdi.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::store {

// Stores a seal under `name` (overwriting that name's record in place, or
// appending a new one) with the preview of the given ink image. 0 when the
// name is null or 256 bytes or longer, the pixels are null for a non-empty
// image, or the store cannot be opened, created, written or flushed.
int32_t saveToTemplate(const char* storePath, int32_t shape, const char* name, const parameters::SealArguments& arguments,
                       const uint8_t* pixels, uint32_t width, uint32_t height);

// Hands the named template back; 0 (and nothing written) when the store is
// missing, holds no such name, or that record is cut short.
int32_t loadFromTemplate(const char* storePath, const char* name, int32_t* shape, const parameters::SealOutputs& outputs);

// Copies record `index`'s name field into `name` and paints its tinted
// preview upright at (0..63, 0..63) of `dc`. 0 (nothing written, nothing
// painted) for an invalid DC, a negative index, an index past the end of
// the store or of its 2 GiB range, or a record cut short.
int32_t getPreview(const char* storePath, int32_t index, char* name, HDC dc);

// Replaces the file at `path` with a copy of the store, atomically; 0 when
// there is no store, `path` names something other than a regular file (a
// device, FIFO, socket, directory or a link to nothing), or the copy fails
// (the old file is then left whole).
int32_t backupTemplate(const char* storePath, const char* path);

// Replaces the store with a copy of the file at `path`, atomically; 0 when
// the file is not a regular file (it is refused without being read or
// waited for), is not a store (storeContent), cannot be read, is larger
// than a store can be, or the copy fails (the old store left whole).
int32_t restoreTemplate(const char* storePath, const char* path);

// The result of a change to one template. NotAStore: the file at the
// store's path is not a store, and `notAStore` (when given) says why.
enum class TemplateChange { Done, NotFound, NameTaken, NotAStore, Failed };

// Removes the template `name` from the store, the records after it moving
// up; the store is replaced as a whole, atomically. Failed for an empty or
// too long name or a store that cannot be read or replaced.
TemplateChange deleteTemplate(const char* storePath, const char* name, std::string* notAStore = nullptr);

// Gives template `from` the name `to` (at most 255 bytes), rewriting its
// record in place; NameTaken when another template has that name.
TemplateChange renameTemplate(const char* storePath, const char* from, const char* to,
                              std::string* notAStore = nullptr);

}  // namespace kelvarion::store
