/*
 * Asks the library which installed families stand behind face names, and turns its answers into
 * values, warnings or errors of the command. All calls go through the one process-wide context, so
 * font files have to be added before a face is resolved if they are to count.
 */
#include "cli/font_faces.h"

#include <memory>

#include "cli/errors.h"
#include "kelvarion_seal.h"
#include "cli/interface_context.h"

namespace kelvarion::cli {

namespace {

struct FontListDeleter {
    void operator()(kelvarion_font_list* list) const { kelvarion_font_list_free(list); }
};

}  // namespace

std::vector<FontFaceName> resolveFontFaces(const std::vector<std::string>& faces) {
    std::vector<const char*> asked;
    for (const std::string& face : faces) asked.push_back(face.c_str());
    // The null pointer ends the list for the library. The others point into `faces`, which
    // outlives the call.
    asked.push_back(nullptr);
    kelvarion_font_list* list = nullptr;
    if (kelvarion_font_faces(interfaceContext(), faces.empty() ? nullptr : asked.data(), &list) != KELVARION_OK) {
        throw OperationError("the fonts: " + interfaceMessage());
    }
    // Takes ownership only after a successful call, so the list is freed even when filling the
    // vector throws.
    const std::unique_ptr<kelvarion_font_list, FontListDeleter> owned(list);
    std::vector<FontFaceName> resolved;
    for (std::size_t i = 0; i < list->count; ++i) {
        const kelvarion_font_face& f = list->faces[i];
        resolved.push_back({f.face, FontFace{f.family, f.replaced != 0}});
    }
    return resolved;
}

FontFace resolveFontFace(const std::string& face) { return resolveFontFaces({face}).front().resolved; }

void addFontFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (kelvarion_font_add_file(interfaceContext(), file.c_str()) == KELVARION_OK) continue;
        // The library names the path; the option says it again.
        std::string why = interfaceMessage();
        const std::string named = "path: \"" + file + "\": ";
        // Cut only when the message really starts with the path; any other message is kept whole.
        if (why.rfind(named, 0) == 0) why.erase(0, named.size());
        throw UsageError("--font-file " + inQuotes(file) + ": " + why);
    }
}

void reportFontFace(const std::string& face) {
    const FontFace resolved = resolveFontFace(face);
    const std::string name = face.empty() ? "the default face" : "font face " + inQuotes(face);
    if (resolved.family.empty()) {
        warn(name + ": no installed font can draw it; the texts stay empty");
    } else if (resolved.replaced) {
        warn(name + " is not installed; drawn with " + inQuotes(resolved.family) +
             " (give one with --font-file; see kelvarion fonts)");
    }
}

std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence. Sequences of three or four bytes
        // count as two columns, so "印a" has a width of 3. A stray continuation byte counts as four
        // bytes, which may step past the end and simply ends the loop.
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

}  // namespace kelvarion::cli
