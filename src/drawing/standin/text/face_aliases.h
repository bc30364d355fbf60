// The Windows face names seal hosts pass, mapped to the families installed on
// Linux desktops, before fontconfig is asked.
#pragma once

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
};

// The request for a face name: an alias's families (the Song face for an
// empty name), else the name itself.
FaceRequest faceRequest(std::u16string_view face);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

}  // namespace kelvarion::standin
