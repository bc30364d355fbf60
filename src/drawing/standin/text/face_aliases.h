// The Windows face names seal hosts pass, mapped to the families installed on
// Linux desktops, before fontconfig is asked.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarion::standin {

struct FaceRequest {
    // Families to ask for, best first, in UTF-8. For an aliased name, only
    // the installed ones are used.
    std::vector<std::string> families;
    // For an aliased name, the generic family ("serif", "sans-serif") that
    // stands in when none of `families` is installed; empty otherwise.
    std::string generic;
    // How many of `families`, from the first, are faces of the name's own
    // style; those after them stand in for it (the Song face for a FangSong
    // face that is not installed, say).
    std::size_t ownFamilies = 0;
};

// The request for a face name: an alias's families (the Song face for an
// empty name), else the name itself. `ownFonts` are the families of the font
// files a host added: one whose name says the style the face asks for
// (方正仿宋_GBK, cwTeX Q Fangsong for 仿宋) is a face of that style, asked for
// after the style's own names and before any stand-in.
FaceRequest faceRequest(std::u16string_view face, std::span<const std::string> ownFonts = {});

// Whether `face` is one of the aliased Windows names (宋体, SimSun, 黑体 ...),
// in any ASCII case.
bool isAliasedFace(std::u16string_view face);

// The Windows face names that are aliased, in their usual spelling.
std::vector<std::u16string> knownFaceNames();

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

}  // namespace kelvarion::standin
