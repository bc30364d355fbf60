// The UTF-8 interface's fonts: face names resolved, the installed families,
// font files added.
#include <cstdlib>
#include <cstring>
#include <new>

#include "api/exports.h"
#include "api/fonts.h"
#include "api/utf8.h"

using namespace kelvarion;

namespace kelvarion::api {

// Lays out the list, its face array and then the bytes of the names in one block, so that one free
// releases them all. The sizes are summed first because the block never grows. For one face "Song"
// with family "Serif" the names take 5 + 6 = 11 bytes.
kelvarion_font_list* makeFontList(const std::vector<FontFace>& faces) {
    std::size_t bytes = sizeof(kelvarion_font_list) + faces.size() * sizeof(kelvarion_font_face);
    for (const FontFace& f : faces) bytes += f.face.size() + 1 + f.family.size() + 1;
    auto* block = static_cast<uint8_t*>(std::malloc(bytes));
    if (block == nullptr) throw std::bad_alloc();
    std::memset(block, 0, bytes);
    auto* list = reinterpret_cast<kelvarion_font_list*>(block);
    // The face array starts right after the list header, so the header's size must keep it
    // aligned; the names need no alignment and come last.
    static_assert(sizeof(kelvarion_font_list) % alignof(kelvarion_font_face) == 0);
    list->count = faces.size();
    list->faces = faces.empty() ? nullptr : reinterpret_cast<kelvarion_font_face*>(block + sizeof(kelvarion_font_list));
    char* text = reinterpret_cast<char*>(block + sizeof(kelvarion_font_list) + faces.size() * sizeof(kelvarion_font_face));
    const auto copy = [&](const std::string& from) {
        char* start = text;
        // The extra byte copies the string's terminator; text then moves to where the next name
        // begins.
        std::memcpy(text, from.c_str(), from.size() + 1);
        text += from.size() + 1;
        return start;
    };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        list->faces[i].face = copy(faces[i].face);
        list->faces[i].family = copy(faces[i].family);
        list->faces[i].replaced = faces[i].replaced ? 1 : 0;
    }
    return list;
}

}  // namespace kelvarion::api

extern "C" {

KELVARION_SEAL_API kelvarion_status kelvarion_font_faces(kelvarion_context* context, const char* const* faces,
                                                        kelvarion_font_list** list) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(list, "list");
        std::vector<std::string> asked;
        // The array ends at a null entry. A null array asks for every known face through the
        // second argument of resolveFaces, while an array whose first entry is null asks for none.
        for (std::size_t i = 0; faces != nullptr && faces[i] != nullptr; ++i) {
            // Each name is checked before any is resolved, and the message carries its index, as
            // in "faces[2]: not UTF-8".
            if (!api::isUtf8(faces[i])) api::badArgument("faces[" + std::to_string(i) + "]", "not UTF-8");
            asked.emplace_back(faces[i]);
        }
        *list = api::makeFontList(api::resolveFaces(asked, faces == nullptr));
    });
}

KELVARION_SEAL_API kelvarion_status kelvarion_font_families(kelvarion_context* context,
                                                           kelvarion_font_list** list) noexcept {
    return api::guarded(context, [&] {
        api::requireOutput(list, "list");
        *list = api::makeFontList(api::installedFamilies());
    });
}

// One free is enough, since makeFontList puts everything in the list's own block; null is allowed.
KELVARION_SEAL_API void kelvarion_font_list_free(kelvarion_font_list* list) noexcept { std::free(list); }

KELVARION_SEAL_API kelvarion_status kelvarion_font_add_file(kelvarion_context* context, const char* path) noexcept {
    return api::guarded(context, [&] {
        if (path == nullptr || path[0] == '\0') api::badArgument("path", path == nullptr ? "null" : "empty");
        api::addFontFile(path);
    });
}

}  // extern "C"
