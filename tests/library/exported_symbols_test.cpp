// The shared library exports exactly its interface: every function the
// public headers declare, and nothing the compiler made along the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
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

// The functions a header declares: the name before the first parenthesis
// of every line that starts with the header's export macro.
std::set<std::string> declaredFunctions(const std::filesystem::path& header, const std::string& macro) {
    std::ifstream in(header);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::set<std::string> names;
    const std::regex declaration("\n" + macro + R"(\s[^;(]*?(\w+)\s*\()");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), declaration); it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

TEST(ExportedSymbols, AreExactlyWhatTheHeadersDeclare) {
    const std::filesystem::path include = std::filesystem::path(KELVARION_SOURCE_DIR) / "include";
    std::set<std::string> expected = declaredFunctions(include / "kelvarion.h", "KELVARION_API");
    const std::set<std::string> host = declaredFunctions(include / "kelvarion_host.h", "KELVARION_API");
    const std::set<std::string> seal = declaredFunctions(include / "kelvarion_seal.h", "KELVARION_SEAL_API");
    // The headers are read right: the first and last export of each.
    // kelvarion.h holds the fifteen exports and nothing else.
    EXPECT_EQ(expected.size(), 15u);
    for (const char* name : {"MakeSeal", "AddLine"}) EXPECT_TRUE(expected.count(name)) << name;
    for (const char* name : {"CreateHostBitmap", "DeleteHostDc"}) EXPECT_TRUE(host.count(name)) << name;
    for (const char* name : {"kelvarion_status_name", "kelvarion_render", "kelvarion_template_list_free"}) {
        EXPECT_TRUE(seal.count(name)) << name;
    }
    expected.insert(host.begin(), host.end());
    expected.insert(seal.begin(), seal.end());
    EXPECT_EQ(definedDynamicSymbols(KELVARION_SHARED_LIBRARY), expected);
}

}  // namespace
