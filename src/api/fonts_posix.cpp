// The Linux library's fonts, from the stand-in that draws with them.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "api/failure.h"
#include "api/fonts.h"
#include "standin/fonts.h"

namespace kelvarion::api {

std::vector<FontFace> resolveFaces(const std::vector<std::string>& faces, bool known) {
    std::vector<FontFace> resolved;
    for (const std::string& face : known ? standin::knownFaces() : faces) {
        const standin::ResolvedFace r = standin::resolveFace(face);
        resolved.push_back({face, r.family, r.replaced});
    }
    return resolved;
}

std::vector<FontFace> installedFamilies() {
    std::vector<FontFace> families;
    for (const std::string& family : standin::installedFamilies()) families.push_back({family, family, false});
    return families;
}

void addFontFile(const char* path) {
    const std::string why = standin::addFontFile(path);
    if (why.empty()) return;
    // A file that cannot be looked at is an input/output failure; one that
    // is looked at and is no font, the caller's mistake.
    struct stat status {};
    const bool found = ::stat(path, &status) == 0;
    fail(found ? KELVARION_ERROR_BAD_ARGUMENT : KELVARION_ERROR_IO,
         std::string("path: \"") + path + "\": " + (found ? why : "cannot be opened: " + why));
}

}  // namespace kelvarion::api
