// The realism stage reaches no stamped or signed document: the seal
// library, the command and the modules it loads to stamp and sign neither
// link the data set library nor hold any of its code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

TEST(Isolation, NothingThatStampsOrSignsLinksTheRealismStage) {
    std::vector<std::string> binaries;
    // The seal library and every module beside it that it loads (stamping,
    // signing), the command and any module beside it.
    const std::filesystem::path library = KELVARION_SHARED_LIBRARY;
    const std::filesystem::path tool = KELVARION_TOOL_PATH;
    for (const std::filesystem::path& folder : {library.parent_path(), tool.parent_path()}) {
        if (folder.empty()) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && entry.path().extension() == ".so" &&
                name.find("kelvarion-dataset") == std::string::npos) {
                binaries.push_back(entry.path().string());
            }
        }
    }
    if (!tool.empty()) binaries.push_back(tool.string());
    ASSERT_GE(binaries.size(), 2u);
    for (const std::string& binary : binaries) {
        SCOPED_TRACE(binary);
        const std::string needed = output("readelf -d '" + binary + "'");
        ASSERT_NE(needed.find("NEEDED"), std::string::npos) << "readelf read nothing";
        EXPECT_EQ(needed.find("kelvarion-dataset"), std::string::npos);
        // Every symbol, the local ones too.
        const std::string symbols = output("nm -C '" + binary + "' 2>/dev/null; nm -D -C '" + binary + "' 2>/dev/null");
        ASSERT_FALSE(symbols.empty());
        // No code of the stage's namespaces, and no function of the data set
        // library defined or called (the command names its types only in
        // the loader it opens the library with).
        for (const char* part : {"kelvarion::realism::", "kelvarion::dataset::"}) {
            EXPECT_EQ(symbols.find(part), std::string::npos) << part;
        }
        std::size_t start = 0;
        while (start < symbols.size()) {
            std::size_t end = symbols.find('\n', start);
            if (end == std::string::npos) end = symbols.size();
            const std::string line = symbols.substr(start, end - start);
            start = end + 1;
            // "address type name" or "type name" for an undefined symbol.
            const std::size_t type = line.find_first_not_of(' ', line.find(' ') == 0 ? 0 : line.find(' '));
            const std::size_t name = type == std::string::npos ? std::string::npos : line.find(' ', type);
            if (name != std::string::npos && line.compare(name + 1, 18, "kelvarion_dataset_") == 0) {
                ADD_FAILURE() << line;
            }
        }
    }
    // And the data set library is built on the seal library, not a copy of it.
    const std::string own = output("readelf -d '" KELVARION_DATASET_LIBRARY "'");
    EXPECT_NE(own.find("libkelvarion.so"), std::string::npos);
}

}  // namespace
