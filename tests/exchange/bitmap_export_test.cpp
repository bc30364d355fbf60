#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <wincrypt.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "exchange/base64_codec.h"
#include "exchange/bitmap_export.h"
#include "exchange/bmp_layout.h"
#include "kelvarion.h"
#include "support/scratch_directory.h"

namespace kelvarion::exchange {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

uint32_t field32(const Bytes& b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}
uint16_t field16(const Bytes& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image buffer of rowStride x height bytes, padding included, with
// distinct values so that any misplaced byte shows.
Bytes imageBuffer(int32_t width, int32_t height) {
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    Bytes pixels(stride * static_cast<std::size_t>(height));
    std::mt19937 random(static_cast<unsigned>(width * 7919 + height));
    for (auto& p : pixels) p = static_cast<uint8_t>(random());
    return pixels;
}

// The Base64 text through the export, with a guard byte after the buffer
// the host was told to provide.
std::string imageText(const Bytes& pixels, int32_t width, int32_t height, uint32_t dpi,
                      uint32_t colour) {
    const uint32_t size = GetImageBase64Size(width, height);
    std::string text(size + 2, '#');
    GetImageBase64(text.data(), pixels.data(), width, height, dpi, colour);
    EXPECT_EQ(text[size], '\0');
    EXPECT_EQ(text[size + 1], '#') << "written past the buffer";
    EXPECT_EQ(std::strlen(text.c_str()), size);
    text.resize(size);
    return text;
}

Bytes decode(const std::string& text) {
    Bytes bytes(decodeCapacity(text.size()));
    bytes.resize(decodeBase64(text.c_str(), bytes.data()));
    return bytes;
}

class BitmapExport : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = test::makeScratchDirectory("kelvarion-bmp").string();
        ASSERT_FALSE(directory_.empty());
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string path(const std::string& name) const { return directory_ + "/" + name; }

    // The file of SaveImageToBMP; checks that the Base64 text of the same
    // arguments holds exactly the same bytes.
    Bytes savedFile(const Bytes& pixels, int32_t width, int32_t height, uint32_t dpi,
                    uint32_t colour) {
        const std::string file = path("image.bmp");
        EXPECT_EQ(SaveImageToBMP(file.c_str(), pixels.data(), width, height, dpi, colour), 1);
        const Bytes bytes = readFile(file);
        EXPECT_EQ(decode(imageText(pixels, width, height, dpi, colour)), bytes);
        return bytes;
    }

    std::string directory_;
};

TEST_F(BitmapExport, WritesTheHeadersFieldByField) {
    const Bytes pixels = imageBuffer(101, 50);
    const Bytes file = savedFile(pixels, 101, 50, 96, 0x0000FF);
    ASSERT_EQ(file.size(), 6278u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Bytes(file.begin() + 2, file.begin() + 6), (Bytes{0x86, 0x18, 0x00, 0x00}));
    EXPECT_EQ(field16(file, 6), 0);
    EXPECT_EQ(field16(file, 8), 0);
    EXPECT_EQ(field32(file, 10), 1078u);
    EXPECT_EQ(field32(file, 14), 40u);
    EXPECT_EQ(field32(file, 18), 101u);
    EXPECT_EQ(field32(file, 22), 50u);
    EXPECT_EQ(field16(file, 26), 1);
    EXPECT_EQ(field16(file, 28), 8);
    EXPECT_EQ(field32(file, 30), 0u);
    EXPECT_EQ(field32(file, 34), 5200u);
    EXPECT_EQ(field32(file, 38), 3779u);
    EXPECT_EQ(field32(file, 42), 3779u);
    EXPECT_EQ(field32(file, 46), 0u);
    EXPECT_EQ(field32(file, 50), 0u);
    EXPECT_EQ(Bytes(file.begin() + 1078, file.end()), pixels);  // rows and padding as given
    EXPECT_EQ(GetImageBase64Size(101, 50), 8372u);
}

TEST_F(BitmapExport, EmptyAndSinglePixelImages) {
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 50}, std::pair{101, 0}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const Bytes none(4, 0);  // a valid pointer; no pixel byte is read
        const Bytes file = savedFile(none, width, height, 96, 0);
        ASSERT_EQ(file.size(), 1078u);
        EXPECT_EQ(field32(file, 2), 1078u);
        EXPECT_EQ(field32(file, 34), 0u);
        EXPECT_EQ(GetImageBase64Size(width, height), 1440u);
    }
    const Bytes pixel{0x80, 0x11, 0x22, 0x33};  // the pixel and three bytes of padding
    const Bytes file = savedFile(pixel, 1, 1, 96, 0);
    ASSERT_EQ(file.size(), 1082u);
    EXPECT_EQ(field32(file, 34), 4u);
    EXPECT_EQ(Bytes(file.begin() + 1078, file.end()), pixel);
}

TEST_F(BitmapExport, ColourTableRunsFromWhiteToTheColour) {
    const struct {
        uint32_t colour;
        unsigned entry;
        Bytes bgr0;
    } cases[] = {
        {0x000000FF, 0, {255, 255, 255, 0}},
        {0x000000FF, 1, {254, 254, 255, 0}},
        {0x000000FF, 128, {127, 127, 255, 0}},
        {0x000000FF, 255, {0, 0, 255, 0}},
        {0xFF000000, 255, {0, 0, 0, 0}},  // the top byte is ignored
        {0xFF000000, 128, {127, 127, 127, 0}},
        {0x00123456, 254, {18, 52, 86, 0}},  // truncating division: 254 equals 255
        {0x00123456, 255, {18, 52, 86, 0}},
    };
    const Bytes pixels = imageBuffer(3, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour) + " entry " + std::to_string(c.entry));
        const Bytes file = savedFile(pixels, 3, 2, 96, c.colour);
        const std::size_t at = 54 + 4 * c.entry;
        EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 4), c.bgr0);
    }
}

TEST_F(BitmapExport, ResolutionInPixelsPerMetre) {
    const struct {
        uint32_t dpi;
        uint32_t perMetre;
    } cases[] = {
        {72, 2834}, {96, 3779}, {254, 10000}, {300, 11811}, {600, 23622}, {0, 0},
        {4294967295u, 1589476046u},  // the low 32 bits of 169093200590
    };
    const Bytes pixels = imageBuffer(2, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const Bytes file = savedFile(pixels, 2, 2, c.dpi, 0);
        EXPECT_EQ(field32(file, 38), c.perMetre);
        EXPECT_EQ(field32(file, 42), c.perMetre);
    }
}

// An independent decoder: coreutils' base64 on Linux, Windows' own
// (crypt32) on Windows.
TEST_F(BitmapExport, TextDecodesWithTheBase64Tool) {
    const Bytes pixels = imageBuffer(37, 23);
    const Bytes file = savedFile(pixels, 37, 23, 300, 0x00C02010);
#if defined(_WIN32)
    const std::string text = imageText(pixels, 37, 23, 300, 0x00C02010);
    Bytes decoded(file.size() + 4);
    DWORD count = static_cast<DWORD>(decoded.size());
    ASSERT_TRUE(::CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                                       decoded.data(), &count, nullptr, nullptr));
    decoded.resize(count);
    EXPECT_EQ(decoded, file);
#else
    const std::string textPath = path("image.txt");
    std::ofstream(textPath) << imageText(pixels, 37, 23, 300, 0x00C02010);
    ASSERT_EQ(std::system(("base64 -d < '" + textPath + "' > '" + path("tool.bmp") + "'").c_str()), 0);
    EXPECT_EQ(readFile(path("tool.bmp")), file);
#endif
}

TEST_F(BitmapExport, ReplacesAnExistingFile) {
    const std::string file = path("image.bmp");
    std::ofstream(file, std::ios::binary) << std::string(100000, 'x');
    const Bytes pixels = imageBuffer(101, 50);
    ASSERT_EQ(SaveImageToBMP(file.c_str(), pixels.data(), 101, 50, 96, 0), 1);
    EXPECT_EQ(fs::file_size(file), 6278u);
}

TEST_F(BitmapExport, UnopenablePathsGiveZero) {
    const Bytes pixels = imageBuffer(4, 4);
    for (const std::string& name : {directory_, path("missing/image.bmp"), std::string()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SaveImageToBMP(name.c_str(), pixels.data(), 4, 4, 96, 0), 0);
    }
    EXPECT_TRUE(fs::is_directory(directory_));
}

#if !defined(_WIN32)
// A full disk: the writes or the close fail, and the result says so. (Linux
// only: Windows has neither a full device nor a file size limit to make
// writes fail.)
TEST_F(BitmapExport, FailedWritesGiveZero) {
    const Bytes pixels = imageBuffer(101, 50);
    EXPECT_EQ(SaveImageToBMP("/dev/full", pixels.data(), 101, 50, 96, 0), 0);
    EXPECT_TRUE(fs::exists("/dev/full")) << "a device is never removed";
    // Small images fail only when the stream is flushed at the close.
    EXPECT_EQ(SaveImageToBMP("/dev/full", pixels.data(), 1, 1, 96, 0), 0);

    // On a regular file the partial file is removed. A file size limit makes
    // the writes fail as a full disk would.
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    rlimit previousLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit limit = previousLimit;
    limit.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string file = path("partial.bmp");
    const int32_t result = SaveImageToBMP(file.c_str(), pixels.data(), 101, 50, 96, 0);
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    sigaction(SIGXFSZ, &previousAction, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(file));
}
#endif

// Sizes that describe no file: negative, or byte counts beyond 32 bits. No
// size is reported, no pixel is read, and no file is created.
TEST_F(BitmapExport, RefusesSizesWithoutAFile) {
    const struct {
        int32_t width;
        int32_t height;
    } cases[] = {{-1, 1}, {1, -1}, {-4, -4}, {INT32_MIN, 1}, {65536, 65536}, {INT32_MAX, 2},
                 {65536, 49152}};  // the file fits 32 bits, its text does not
    const Bytes pixels(16, 0x77);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(GetImageBase64Size(c.width, c.height), 0u);
        std::string text(8, '#');
        GetImageBase64(text.data(), pixels.data(), c.width, c.height, 96, 0);
        EXPECT_EQ(text, std::string("\0#######", 8));
        const std::string file = path("refused.bmp");
        if (c.width != 65536 || c.height != 49152) {
            EXPECT_EQ(SaveImageToBMP(file.c_str(), pixels.data(), c.width, c.height, 96, 0), 0);
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

// Texts of files of 2^29 bytes and more: 8 times the size no longer fits 32
// bits, the length is still that of the text.
TEST(ImageBase64Size, CountsLargeImagesExactly) {
    EXPECT_EQ(imageBase64Size(65536, 8192), 715829320u);     // 2^29 + 1078 bytes
    EXPECT_EQ(imageBase64Size(65536, 49151), 4294881352u);   // the largest height with a text
    EXPECT_EQ(imageBase64Size(65536, 49152), 0u);
}

TEST_F(BitmapExport, NullPointersAreFailures) {
    const Bytes pixels = imageBuffer(4, 4);
    EXPECT_EQ(SaveImageToBMP(nullptr, pixels.data(), 4, 4, 96, 0), 0);
    const std::string file = path("null.bmp");
    EXPECT_EQ(SaveImageToBMP(file.c_str(), nullptr, 4, 4, 96, 0), 0);
    EXPECT_FALSE(fs::exists(file));
    std::string text(4, '#');
    GetImageBase64(text.data(), nullptr, 4, 4, 96, 0);
    EXPECT_EQ(text, std::string("\0###", 4));
    GetImageBase64(nullptr, pixels.data(), 4, 4, 96, 0);  // nothing to write into
}

}  // namespace
}  // namespace kelvarion::exchange
