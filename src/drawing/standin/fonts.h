// The fonts of the Linux library, for its hosts: which installed family a
// face name (a Windows one such as 宋体, or a family) is drawn with, the
// installed families, and font files of the host's own. Names are UTF-8.
// The host functions of kelvarion.h and the UTF-8 interface's font
// functions both answer from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvarion::standin {

struct ResolvedFace {
    std::string family;     // "" when no installed font can draw the face's texts
    bool replaced = false;  // the family stands in for a face that is not installed
};

// The family texts in `face` take their metrics from, in bold as seal
// texts are drawn (a family's bold is the family itself, or its regular
// face emboldened).
ResolvedFace resolveFace(std::string_view face);

// The Windows face names that are mapped to installed families.
std::vector<std::string> knownFaces();

// Every family name the installed fonts (and the files added) declare,
// sorted, each once.
std::vector<std::string> installedFamilies();

// Makes a font file's faces usable by the family names it declares. Only a
// regular file is opened (a FIFO would block, a directory holds no face):
// "" on success, else why not ("it is a directory", "no font in it", ...).
std::string addFontFile(const char* path);

}  // namespace kelvarion::standin
