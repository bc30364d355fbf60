// The font functions Linux hosts get (standin/fonts.h, and the host
// functions of kelvarion.h over them): which installed family a face name
// is drawn with, the installed families, and fonts of their own from a
// file. Face names and families are UTF-8 here, as Linux names fonts.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/guarded_call.h"
#include "base/utf8.h"
#include "standin/fonts.h"
#include "standin/standin_gdi.h"
#include "standin/text/face_aliases.h"
#include "standin/text/font_cache.h"

using namespace kelvarion;
using namespace kelvarion::standin;

namespace kelvarion::standin {

ResolvedFace resolveFace(std::string_view face) {
    ResolvedFace resolved;
    FontCache* cache = FontCache::get();
    if (cache == nullptr) return resolved;
    resolved.family = cache->primaryFamily(utf8::toUtf16Lenient(face), FW_BOLD, resolved.replaced);
    if (resolved.family.empty()) resolved.replaced = false;
    return resolved;
}

std::vector<std::string> knownFaces() {
    std::vector<std::string> faces;
    for (const std::u16string& name : knownFaceNames()) faces.push_back(toUtf8(name));
    return faces;
}

std::vector<std::string> installedFamilies() {
    FontCache* cache = FontCache::get();
    return cache == nullptr ? std::vector<std::string>{} : cache->families();
}

std::string addFontFile(const char* path) {
    // Looked at before fontconfig opens it: opening a FIFO for reading
    // waits for a writer, and a device or a directory holds no font.
    struct stat status {};
    if (::stat(path, &status) != 0) return std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return "it is a directory, not a font file";
    if (S_ISFIFO(status.st_mode)) return "it is a FIFO (a named pipe), not a font file";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "it is a device, not a font file";
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    FontCache* cache = FontCache::get();
    if (cache == nullptr) return "the fonts could not be started (fontconfig or FreeType)";
    return cache->addFontFile(path) ? "" : "no font that FreeType can read is in it";
}

}  // namespace kelvarion::standin

namespace {

int32_t fontFamily(const char* face, char* family, int32_t size, int32_t* replaced) {
    if (family == nullptr || size <= 0) return 0;
    const ResolvedFace resolved = resolveFace(face == nullptr ? "" : face);
    const std::string& name = resolved.family;
    if (name.empty() || name.size() + 1 > static_cast<std::size_t>(size)) return 0;
    std::memcpy(family, name.c_str(), name.size() + 1);
    if (replaced != nullptr) *replaced = resolved.replaced ? 1 : 0;
    return static_cast<int32_t>(name.size());
}

int32_t knownFace(int32_t index, char* face, int32_t size) {
    const std::vector<std::string> names = knownFaces();
    if (index < 0 || static_cast<std::size_t>(index) >= names.size() || face == nullptr || size <= 0) return 0;
    const std::string& name = names[static_cast<std::size_t>(index)];
    if (name.size() + 1 > static_cast<std::size_t>(size)) return 0;
    std::memcpy(face, name.c_str(), name.size() + 1);
    return static_cast<int32_t>(name.size());
}

int32_t addFile(const char* path) { return path != nullptr && standin::addFontFile(path).empty() ? 1 : 0; }

}  // namespace

extern "C" KELVARION_API int32_t KELVARION_CALL GetFontFamily(const char* face, char* family, int32_t size,
                                                             int32_t* replaced) noexcept {
    return guardedCall(0, [&] { return fontFamily(face, family, size, replaced); });
}

extern "C" KELVARION_API int32_t KELVARION_CALL GetKnownFontFace(int32_t index, char* face,
                                                                int32_t size) noexcept {
    return guardedCall(0, [&] { return knownFace(index, face, size); });
}

extern "C" KELVARION_API int32_t KELVARION_CALL AddFontFile(const char* path) noexcept {
    return guardedCall(0, [&] { return addFile(path); });
}
