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
    std::vector<std::string> binaries = {KELVARION_SHARED_LIBRARY};
    const std::filesystem::path tool = KELVARION_TOOL_PATH;
    if (!tool.empty()) {
        binaries.push_back(tool.string());
        // Every module the command loads (PDF stamping, signing).
        for (const auto& entry : std::filesystem::directory_iterator(tool.parent_path())) {
            if (entry.path().extension() == ".so") binaries.push_back(entry.path().string());
        }
    }
    for (const std::string& binary : binaries) {
        SCOPED_TRACE(binary);
        const std::string needed = output("readelf -d '" + binary + "'");
        ASSERT_NE(needed.find("NEEDED"), std::string::npos) << "readelf read nothing";
        EXPECT_EQ(needed.find("kelvarion-dataset"), std::string::npos);
        // Every symbol, the local ones too.
        const std::string symbols = output("nm -C '" + binary + "' 2>/dev/null; nm -D -C '" + binary + "' 2>/dev/null");
        ASSERT_FALSE(symbols.empty());
        for (const char* part : {"kelvarion::realism::", "kelvarion::dataset::", " kelvarion_dataset_"}) {
            EXPECT_EQ(symbols.find(part), std::string::npos) << part;
        }
    }
    // And the data set library is built on the seal library, not a copy of it.
    const std::string own = output("readelf -d '" KELVARION_DATASET_LIBRARY "'");
    EXPECT_NE(own.find("libkelvarion.so"), std::string::npos);
}

}  // namespace
