// Fonts as the command uses them: font files of the user's own, the
// installed family a face name is drawn with, and the warning when a face is
// not installed and another stands in.
#pragma once

#include <string>
#include <vector>

namespace kelvarion::cli {

struct FontFace {
    std::string family;     // "" when no installed font is found
    bool replaced = false;  // the family stands in for a face not installed
};

FontFace resolveFontFace(const std::string& face);

// Each face name with its family; with none, every Windows face name the
// library maps to installed families.
struct FontFaceName {
    std::string face;
    FontFace resolved;
};
std::vector<FontFaceName> resolveFontFaces(const std::vector<std::string>& faces);

// Makes each file's fonts usable by their family names; a file that is no
// font (a directory, a FIFO, a device, ...) is a UsageError naming it.
void addFontFiles(const std::vector<std::string>& files);

// Warns on standard error when `face` is drawn with a stand-in.
void reportFontFace(const std::string& face);

// The columns a UTF-8 text takes in a terminal: CJK characters take two.
std::size_t displayWidth(const std::string& text);

}  // namespace kelvarion::cli
