// The font functions Linux hosts get: which installed family a face name
// is drawn with, and fonts of their own from a file. Face names and
// families are UTF-8 here, as Linux names fonts.
#include <cstring>
#include <string>
#include <vector>

#include "base/guarded_call.h"
#include "standin/standin_gdi.h"
#include "standin/text/face_aliases.h"
#include "standin/text/font_cache.h"

using namespace kelvarion;
using namespace kelvarion::standin;

namespace {

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = length != 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next >> 6) == 2;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

int32_t fontFamily(const char* face, char* family, int32_t size, int32_t* replaced) {
    if (family == nullptr || size <= 0) return 0;
    FontCache* cache = FontCache::get();
    if (cache == nullptr) return 0;
    // Seal texts are drawn bold; a family's bold is the family itself, or
    // its regular face emboldened.
    bool standsIn = false;
    const std::string name = cache->primaryFamily(fromUtf8(face == nullptr ? "" : face), FW_BOLD, standsIn);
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
