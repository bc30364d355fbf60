// Files written through the UTF-8 interface: kelvarion_image_save and
// kelvarion_file_write put nothing in place unless it is whole (a full disk
// in a child, RLIMIT_FSIZE), say when a target's other names keep the old
// file, and copy into all of them when asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "api/api_support.h"
#include "support/forked_child.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvarion::test;

// A file that cannot be opened reads as an empty string. The extra parentheses keep the line from
// being parsed as a function declaration.
std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Gives each test a context and a scratch directory of its own, so a test can count what is left
// in the directory.
class InterfaceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = makeContext();
        ASSERT_TRUE(context_);
        dir_ = makeScratchDirectory("kelvarion-files");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, and then there may be no directory
        // to remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    kelvarion_status write(const fs::path& path, const std::string& bytes, uint32_t flags, uint32_t* notices) {
        return kelvarion_file_write(context_.get(), path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                    bytes.size(), flags, notices);
    }
    // Copies the text, so it stays as it is when a later call changes the context's message.
    std::string message() const { return kelvarion_context_message(context_.get()); }

    ContextHandle context_;
    fs::path dir_;
};

TEST_F(InterfaceFiles, AnImageThatDoesNotFitLeavesNoFileAndTheOldOneWhole) {
    // A seal's PNG is some thousands of bytes; files here may not pass 4096.
    kelvarion_seal* seal = nullptr;
    ASSERT_EQ(kelvarion_seal_preset(context_.get(), "company", nullptr, KELVARION_PRESET_SAMPLES, &seal), KELVARION_OK);
    kelvarion_image* image = nullptr;
    ASSERT_EQ(kelvarion_render(context_.get(), seal, KELVARION_FORMAT_RGBA, &image), KELVARION_OK);
    // The image does not depend on the seal once it is rendered, so the seal can go before the
    // image is used.
    kelvarion_seal_free(seal);
    const ImageHandle owned(image);
    writeBytes(dir_ / "old.png", "the old image");
    for (const char* name : {"new.png", "old.png"}) {
        SCOPED_TRACE(name);
        const fs::path path = dir_ / name;
        // The size limit and the ignored signal end with the child and leave the test process as
        // it was. SIGXFSZ would kill the child by default; ignored, the write fails with EFBIG,
        // whose text is "File too large".
        const int result = runInChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            // The exit code tells the parent what went wrong: 90 for a limit that could not be
            // set, 1 for a wrong status, 2 for a wrong message.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
            if (kelvarion_image_save(context_.get(), image, path.c_str(), KELVARION_FILE_PNG) != KELVARION_ERROR_IO) {
                return 1;
            }
            // The path and the cause.
            return message() == "cannot write \"" + path.string() + "\": File too large" ? 0 : 2;
        });
        EXPECT_EQ(result, 0);
    }
    EXPECT_FALSE(fs::exists(dir_ / "new.png"));
    EXPECT_EQ(readBytes(dir_ / "old.png"), "the old image");
    // Only old.png may be left. A temporary file forgotten after the failed write would make this
    // 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(InterfaceFiles, SaysWhenOtherNamesKeepTheOldFileAndCopiesIntoThemWhenAsked) {
    writeBytes(dir_ / "a", "old");
    fs::create_hard_link(dir_ / "a", dir_ / "b");
    uint32_t notices = 0;
    ASSERT_EQ(write(dir_ / "a", "new", 0, &notices), KELVARION_OK) << message();
    // Without the flag a new file takes the name "a", while "b" still leads to the old one.
    EXPECT_EQ(notices, KELVARION_NOTICE_OTHER_NAMES_KEPT);
    EXPECT_NE(std::string(kelvarion_context_notice(context_.get())).find("the other name keeps the old file"),
              std::string::npos);
    EXPECT_EQ(readBytes(dir_ / "b"), "old");

    // After the first write "a" is a file with a single name, so "c" is now its only other one,
    // and "b" no longer belongs to it.
    fs::create_hard_link(dir_ / "a", dir_ / "c");
    ASSERT_EQ(write(dir_ / "a", "newer", KELVARION_WRITE_INTO_LINKS, &notices), KELVARION_OK) << message();
    // The variable still held the earlier notice, so a successful write must reset it, and the
    // context's notice text with it.
    EXPECT_EQ(notices, 0u);
    EXPECT_STREQ(kelvarion_context_notice(context_.get()), "");
    EXPECT_EQ(readBytes(dir_ / "c"), "newer");

    // Bad arguments name the field and write nothing.
    EXPECT_EQ(write(dir_ / "x", "x", 0x10, nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(message(), "flags: 16 has flags that are no KELVARION_WRITE_*");
    // Null data with a size of 3 is refused. The next call passes null data with size 0, and there
    // the path is what gets reported.
    EXPECT_EQ(kelvarion_file_write(context_.get(), (dir_ / "x").c_str(), nullptr, 3, 0, nullptr),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(message(), "data: null");
    EXPECT_EQ(kelvarion_file_write(context_.get(), nullptr, nullptr, 0, 0, nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(message(), "path: null");
    // A directory as target is an IO error, since the argument itself is well formed.
    EXPECT_EQ(write(dir_, "x", 0, nullptr), KELVARION_ERROR_IO);
    EXPECT_EQ(message(), "cannot write \"" + dir_.string() + "\": it is a directory");
    EXPECT_FALSE(fs::exists(dir_ / "x"));
}

}  // namespace
