// The shared library exports exactly its interface: the fifteen exports and
// the host functions and the UTF-8 interface, nothing the compiler made
// along the way.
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
        // The UTF-8 interface (kelvarion_seal.h).
        "kelvarion_status_name",
        "kelvarion_context_create",
        "kelvarion_context_free",
        "kelvarion_context_message",
        "kelvarion_emblem_add_rgba",
        "kelvarion_emblem_count",
        "kelvarion_seal_init",
        "kelvarion_seal_preset",
        "kelvarion_render",
        "kelvarion_image_free",
        "kelvarion_image_encode",
        "kelvarion_image_save",
        "kelvarion_bytes_free",
        "kelvarion_render_document",
        "kelvarion_template_save",
        "kelvarion_template_find",
        "kelvarion_template_load",
        "kelvarion_template_list_all",
        "kelvarion_template_delete",
        "kelvarion_template_rename",
        "kelvarion_template_free",
        "kelvarion_template_list_free",
        // Vector documents.
        "MakeSealVector",   "MakeSignatureVector", "FreeVectorData",
    };
    EXPECT_EQ(definedDynamicSymbols(KELVARION_SHARED_LIBRARY), expected);
}

}  // namespace
