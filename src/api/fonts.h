// The fonts a host may ask about through the UTF-8 interface: on Linux the
// stand-in's (standin/fonts.h), on Windows none (GDI keeps its own).
#pragma once

#include <string>
#include <vector>

#include "kelvarion_seal.h"

namespace kelvarion::api {

struct FontFace {
    std::string face, family;
    bool replaced = false;
};

// Each face resolved (every known Windows face name for none); throws a
// Failure on Windows.
std::vector<FontFace> resolveFaces(const std::vector<std::string>& faces, bool known);
std::vector<FontFace> installedFamilies();
// Adds a font file; throws a Failure naming the path and why not.
void addFontFile(const char* path);

// A font list (malloc'd, its names in the same block).
kelvarion_font_list* makeFontList(const std::vector<FontFace>& faces);

}  // namespace kelvarion::api
