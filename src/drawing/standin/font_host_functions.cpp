// The font functions Linux hosts get: which installed family a face name
// is drawn with, and fonts of their own from a file. Face names and
// families are UTF-8 here, as Linux names fonts.
#include <cstring>
#include <string>
#include <vector>

#include "base/guarded_call.h"
#include "base/utf8.h"
#include "standin/standin_gdi.h"
#include "standin/text/face_aliases.h"
#include "standin/text/font_cache.h"

using namespace kelvarion;
using namespace kelvarion::standin;

namespace {

int32_t fontFamily(const char* face, char* family, int32_t size, int32_t* replaced) {
    if (family == nullptr || size <= 0) return 0;
    FontCache* cache = FontCache::get();
    if (cache == nullptr) return 0;
    // Seal texts are drawn bold; a family's bold is the family itself, or
    // its regular face emboldened.
    bool standsIn = false;
    const std::string name = cache->primaryFamily(utf8::toUtf16Lenient(face == nullptr ? "" : face), FW_BOLD, standsIn);
    if (name.empty() || name.size() + 1 > static_cast<std::size_t>(size)) return 0;
    std::memcpy(family, name.c_str(), name.size() + 1);
    if (replaced != nullptr) *replaced = standsIn ? 1 : 0;
    return static_cast<int32_t>(name.size());
}

int32_t knownFace(int32_t index, char* face, int32_t size) {
    const std::vector<std::u16string> names = knownFaceNames();
    if (index < 0 || static_cast<std::size_t>(index) >= names.size() || face == nullptr || size <= 0) return 0;
    const std::string name = toUtf8(names[static_cast<std::size_t>(index)]);
    if (name.size() + 1 > static_cast<std::size_t>(size)) return 0;
    std::memcpy(face, name.c_str(), name.size() + 1);
    return static_cast<int32_t>(name.size());
}

int32_t addFontFile(const char* path) {
    if (path == nullptr) return 0;
    FontCache* cache = FontCache::get();
    return cache != nullptr && cache->addFontFile(path) ? 1 : 0;
}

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
    return guardedCall(0, [&] { return addFontFile(path); });
}
