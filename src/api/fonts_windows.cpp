// The Windows library draws with GDI's own fonts: there is nothing of its
// own to tell or add.
#include "api/failure.h"
#include "api/fonts.h"

namespace kelvarion::api {

namespace {

[[noreturn]] void linuxOnly() {
    fail(KELVARION_ERROR_DRAWING, "the fonts are GDI's: only the Linux library lists and adds fonts");
}

}  // namespace

std::vector<FontFace> resolveFaces(const std::vector<std::string>&, bool) { linuxOnly(); }
std::vector<FontFace> installedFamilies() { linuxOnly(); }
void addFontFile(const char*) { linuxOnly(); }

}  // namespace kelvarion::api
