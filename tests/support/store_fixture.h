// A fixture with a scratch store of its own (scratch_store.h), and helpers
// to save seals and to read the store file's bytes.
#pragma once

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "store/store_path.h"
#include "support/scratch_store.h"
#include "store/template_record.h"
#include "store/templates.h"

namespace kelvarion::store::testing {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ready()); }

    static void pointStoreAt(const std::filesystem::path& dataHome) {
        test::ScratchStore::pointAt(dataHome);
    }
    static const char* path() { return test::ScratchStore::path(); }
    std::filesystem::path storePath() const { return path(); }
    const std::filesystem::path& root() const { return scratch_.root(); }

    static int32_t save(const char* name, int32_t shape = 1, uint32_t colour = 255,
                        const std::vector<uint8_t>& pixels = {}, uint32_t width = 0,
                        uint32_t height = 0, const parameters::SealArguments& arguments = {}) {
        parameters::SealArguments withColour = arguments;
        withColour.colour = colour;
        return saveToTemplate(path(), shape, name, withColour, pixels.empty() ? nullptr : pixels.data(),
                              width, height);
    }

    static std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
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
        if (bytes.size() >= (k + 1) * kRecordSize) {
            std::memcpy(&record, bytes.data() + k * kRecordSize, kRecordSize);
        }
        return record;
    }

#if !defined(_WIN32)
    // The permission bits, which the store sets on Linux. Windows files have
    // access control lists instead, and the store's files take the ones
    // their directory gives them: tests check modes on Linux only.
    static unsigned modeOf(const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }
#endif

private:
    test::ScratchStore scratch_;
};

}  // namespace kelvarion::store::testing
