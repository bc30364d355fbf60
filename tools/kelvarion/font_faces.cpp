/*
 * Asks the library which font family it would draw a face with and warns when that is a substitute
 * or none, loads extra font files, and measures how many columns a text takes.
 */
#include "font_faces.h"

#include "cli_error.h"
#include "kelvarion.h"

namespace kelvarion::cli {

FontFace resolveFontFace(const std::string& face) {
    FontFace resolved;
    char family[256];
    int32_t replaced = 0;
    // A result of zero or less leaves the family empty, which reportFontFace takes to mean that no
    // font can draw the face.
    if (GetFontFamily(face.c_str(), family, sizeof family, &replaced) > 0) {
        resolved.family = family;
        resolved.replaced = replaced != 0;
    }
    return resolved;
}

void addFontFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (AddFontFile(file.c_str()) != 1) {
            throw UsageError("--font-file " + inQuotes(file) + ": not a font file that can be read");
        }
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
        // The lead byte alone gives the length, so the text must be valid UTF-8; "a宋" is one byte
        // plus three and measures 1 + 2 = 3.
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

}  // namespace kelvarion::cli
