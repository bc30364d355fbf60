// A fixture that points the store at a fresh temporary data directory and
// puts the environment back afterwards, with helpers to save seals and to
// read the store file's bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "frame/library.h"
#include "frame/store_path.h"
#include "store/template_record.h"
#include "store/templates.h"

namespace kelvarion::store::testing {

// Each test gets a store of its own, because SetUp runs before every test body and TearDown after
// it. The static helpers act on whichever store the environment named at the last reattach. A
// derived fixture with its own SetUp must call this one first, since root_ is empty until then.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so this has to be a writable array.
        char pattern[] = "/tmp/kelvarion-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The value is copied because a later setenv may invalidate the pointer from getenv. An
        // unset variable leaves the optional empty, which TearDown tells apart from one set to "".
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        pointStoreAt(root_ / "data");
    }

    void TearDown() override {
        if (oldDataHome_) {
            ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        // Runs once the variable is back, so that the library leaves the temporary directory
        // before it is removed.
        reattach();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Detaching and attaching again makes g_storePath follow the environment; a changed
    // XDG_DATA_HOME alone does not move the store.
    static void reattach() {
        frame::processNotification(frame::kProcessDetach);
        frame::processNotification(frame::kProcessAttach);
    }

    static void pointStoreAt(const std::filesystem::path& dataHome) {
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        reattach();
    }

    std::filesystem::path storePath() const { return frame::g_storePath; }
    const std::filesystem::path& root() const { return root_; }

    // The colour parameter replaces arguments.colour, so a colour set only in the arguments is
    // lost.
    static int32_t save(const char* name, int32_t shape = 1, uint32_t colour = 255,
                        const std::vector<uint8_t>& pixels = {}, uint32_t width = 0,
                        uint32_t height = 0, const seal::SealArguments& arguments = {}) {
        seal::SealArguments withColour = arguments;
        withColour.colour = colour;
        // Empty pixels are passed as null with width and height unchanged.
        return saveToTemplate(shape, name, withColour, pixels.empty() ? nullptr : pixels.data(),
                              width, height);
    }

    static std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened gives an empty vector, just like an empty file.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<uint8_t> storeBytes() const { return readBytes(storePath()); }

    // Record k of the store's current bytes.
    TemplateRecord recordAt(std::size_t k) const {
        const std::vector<uint8_t> bytes = storeBytes();
        TemplateRecord record;
        EXPECT_GE(bytes.size(), (k + 1) * kRecordSize);
        // EXPECT does not stop the function, so this test keeps the copy inside the bytes read.
        if (bytes.size() >= (k + 1) * kRecordSize) {
            std::memcpy(&record, bytes.data() + k * kRecordSize, kRecordSize);
        }
        return record;
    }

    static unsigned modeOf(const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        // The mask drops the file type bits, so the result compares directly with 0600.
        return status.st_mode & 07777;
    }

private:
    std::filesystem::path root_;
    std::optional<std::string> oldDataHome_;
};

}  // namespace kelvarion::store::testing
