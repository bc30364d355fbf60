// The shared library exports exactly its interface: the fifteen exports and
// the host functions, nothing the compiler made along the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> definedDynamicSymbols(const std::string& library) {
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) symbols.insert(name);
    }
    ::pclose(pipe);
    return symbols;
}

TEST(ExportedSymbols, AreExactlyTheInterface) {
    const std::set<std::string> expected = {
        "MakeSeal",         "AddImage",         "SaveToTemplate",   "LoadFromTemplate",
        "GetPreview",       "BackupTemplate",   "RestoreTemplate",  "TemplateToBase64",
        "LoadFromBase64",   "GetTemplateBase64Size", "SaveImageToBMP", "GetImageBase64",
        "GetImageBase64Size", "PrepareWrite",   "AddLine",
        // In place of GDI on Linux.
        "CreateHostBitmap", "LoadHostBitmap",   "CreateHostDc",     "GetHostPixel",
        "DeleteHostBitmap", "DeleteHostDc",     "CreateStarBitmap", "GetFontFamily",
        "AddFontFile",      "GetKnownFontFace",
    };
    EXPECT_EQ(definedDynamicSymbols(KELVARION_SHARED_LIBRARY), expected);
}

}  // namespace
