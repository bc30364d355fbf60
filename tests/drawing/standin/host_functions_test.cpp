// The host functions of Linux hosts: bitmaps from pixels and from BMP files,
// preview DCs, reading pixels back, and freeing only what a host owns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "standin/objects.h"
#include "standin/standin_gdi.h"
#include "kelvarion.h"

namespace kelvarion::standin {
namespace {

using Bytes = std::vector<uint8_t>;

void putLe32(Bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
void putLe16(Bytes& b, std::size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// Offsets of the fields a test changes.
constexpr std::size_t kPixelOffset = 10, kHeaderSize = 14, kWidth = 18, kHeight = 22,
                      kPlanes = 26, kBitCount = 28, kCompression = 30, kColoursUsed = 46;

// An uncompressed BMP file: file header, 40-byte info header, `colours`
// palette entries (B G R 0), then the rows exactly as given.
Bytes bmpFile(int32_t width, int32_t height, uint16_t bitCount, const std::vector<COLORREF>& colours,
              const Bytes& rows) {
    const std::size_t offset = 14 + 40 + 4 * colours.size();
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe32(b, 2, static_cast<uint32_t>(offset + rows.size()));
    putLe32(b, kPixelOffset, static_cast<uint32_t>(offset));
    putLe32(b, kHeaderSize, 40);
    putLe32(b, kWidth, static_cast<uint32_t>(width));
    putLe32(b, kHeight, static_cast<uint32_t>(height));
    putLe16(b, kPlanes, 1);
    putLe16(b, kBitCount, bitCount);
    putLe32(b, kColoursUsed, static_cast<uint32_t>(colours.size()));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        b[54 + 4 * i] = GetBValue(colours[i]);
        b[54 + 4 * i + 1] = GetGValue(colours[i]);
        b[54 + 4 * i + 2] = GetRValue(colours[i]);
    }
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// A 3 x 2 picture at every depth: memory rows bottom-up (a negative height
// would make them top-down), each padded to 4 bytes.
struct Sample {
    const char* name;
    uint16_t bitCount;
    std::vector<COLORREF> colours;
    Bytes rows;
    COLORREF expected[2][3];  // picture rows, top first
};

constexpr COLORREF kA = RGB(10, 20, 30), kB = RGB(200, 100, 50), kC = RGB(1, 2, 3);

const Sample kSamples[] = {
    {"1 bit", 1, {RGB(255, 255, 255), RGB(0, 0, 0)},
     {0xA0, 0, 0, 0, 0x40, 0, 0, 0},  // bottom row 1 0 1, top row 0 1 0
     {{0xFFFFFF, 0, 0xFFFFFF}, {0, 0xFFFFFF, 0}}},
    {"4 bits", 4, {kA, kB, kC},
     {0x12, 0x00, 0, 0, 0x01, 0x20, 0, 0},
     {{kA, kB, kC}, {kB, kC, kA}}},
    {"8 bits", 8, {kA, kB, kC},
     {2, 0, 1, 0, 0, 1, 2, 0},
     {{kA, kB, kC}, {kC, kA, kB}}},
    {"24 bits", 24, {},
     {30, 20, 10, 50, 100, 200, 3, 2, 1, 0, 0, 0, 3, 2, 1, 30, 20, 10, 50, 100, 200, 0, 0, 0},
     {{kC, kA, kB}, {kA, kB, kC}}},
    {"32 bits", 32, {},
     {3, 2, 1, 0, 3, 2, 1, 0, 30, 20, 10, 0, 50, 100, 200, 0, 50, 100, 200, 0, 50, 100, 200, 0},
     {{kB, kB, kB}, {kC, kC, kA}}},
};

class HostFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("kelvarion-host-" + std::to_string(::getpid()) + ".bmp"))
                    .string();
        dc_ = CreateCompatibleDC(nullptr);
        live_ = liveObjectCount();
    }
    void TearDown() override {
        DeleteDC(dc_);
        std::remove(path_.c_str());
    }

    HBITMAP load(const Bytes& file) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return LoadHostBitmap(path_.c_str());
    }
    // The colour of every pixel of a bitmap, read through a DC, then frees it.
    std::vector<std::vector<COLORREF>> readAndFree(HBITMAP bitmap) {
        std::vector<std::vector<COLORREF>> picture;
        const HGDIOBJ previous = SelectObject(dc_, asObject(bitmap));
        EXPECT_NE(previous, nullptr);
        const Bitmap* b = findBitmap(bitmap);
        for (int y = 0; y < b->height; ++y) {
            picture.emplace_back();
            for (int x = 0; x < b->width; ++x) picture.back().push_back(GetHostPixel(dc_, x, y));
        }
        EXPECT_EQ(GetHostPixel(dc_, b->width, 0), CLR_INVALID);
        EXPECT_EQ(GetHostPixel(dc_, 0, -1), CLR_INVALID);
        SelectObject(dc_, previous);
        DeleteHostBitmap(bitmap);
        return picture;
    }

    std::string path_;
    HDC dc_ = nullptr;
    std::size_t live_ = 0;
};

TEST_F(HostFunctions, LoadsUncompressedBmpFilesOfEveryDepthBothWaysUp) {
    for (const Sample& s : kSamples) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (topDown ? ", top-down" : ", bottom-up"));
            // The same memory rows read top-down are the picture upside down.
            const HBITMAP bitmap = load(bmpFile(3, topDown ? -2 : 2, s.bitCount, s.colours, s.rows));
            ASSERT_NE(bitmap, nullptr);
            const auto picture = readAndFree(bitmap);
            ASSERT_EQ(picture.size(), 2u);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    EXPECT_EQ(picture[y][x], s.expected[topDown ? 1 - y : y][x]) << x << "," << y;
                }
            }
        }
    }
    EXPECT_EQ(liveObjectCount(), live_);
}

// 32-bit files that give their channels as masks (BI_BITFIELDS, what image
// editors write with a version 4 or 5 header) are uncompressed too.
TEST_F(HostFunctions, ThirtyTwoBitFilesWithColourMasksLoad) {
    constexpr uint32_t kBitFields = 3;
    // One picture row of two pixels: 0x00RRGGBB-style words per mask set.
    auto file = [](uint32_t headerSize, const uint32_t masks[3], uint32_t p0, uint32_t p1) {
        const std::size_t offset = 14 + std::max<std::size_t>(headerSize, 40 + 12);
        Bytes b(offset + 8, 0);
        b[0] = 'B';
        b[1] = 'M';
        putLe32(b, kPixelOffset, static_cast<uint32_t>(offset));
        putLe32(b, kHeaderSize, headerSize);
        putLe32(b, kWidth, 2);
        putLe32(b, kHeight, 1);
        putLe16(b, kPlanes, 1);
        putLe16(b, kBitCount, 32);
        putLe32(b, kCompression, kBitFields);
        for (int i = 0; i < 3; ++i) putLe32(b, 54 + 4 * i, masks[i]);  // after or inside the header
        putLe32(b, offset, p0);
        putLe32(b, offset + 4, p1);
        return b;
    };
    const uint32_t bgrx[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    const uint32_t rgbx[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
    const uint32_t tenBits[3] = {0x3FF00000, 0x000FFC00, 0x000003FF};
    const struct {
        const char* name;
        Bytes file;
        COLORREF first, second;
    } cases[] = {
        {"masks after a 40-byte header", file(40, bgrx, 0x000A141E, 0xFFC86432), kA, kB},
        {"masks in a version 5 header", file(124, bgrx, 0x000A141E, 0x00010203), kA, kC},
        {"red in the low byte", file(108, rgbx, 0x001E140A, 0x00030201), kA, kC},
        // 10 bits a channel, scaled to 8 with rounding: 512 / 1023 -> 128.
        {"ten bits a channel", file(40, tenBits, 0x3FF00000 | (512 << 10), 0x000003FF), RGB(255, 128, 0),
         RGB(0, 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HBITMAP bitmap = load(c.file);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(readAndFree(bitmap), (std::vector<std::vector<COLORREF>>{{c.first, c.second}}));
    }
    // Masks cut off by the end of the file, or with a gap in a channel.
    const uint32_t gap[3] = {0x00FF00FF, 0x0000FF00, 0x000000FF};
    Bytes cut = file(40, bgrx, 0, 0);
    putLe32(cut, kPixelOffset, 58);
    cut.resize(62);
    putLe32(cut, kWidth, 1);
    EXPECT_EQ(load(cut), nullptr);
    EXPECT_EQ(load(file(40, gap, 0, 0)), nullptr);
    EXPECT_EQ(liveObjectCount(), live_);
}

// Every malformed file gives null and leaves no object behind; nothing is
// read outside the file (checked under AddressSanitizer).
TEST_F(HostFunctions, MalformedBmpFilesGiveNull) {
    const Sample& eight = kSamples[2];
    const Bytes good = bmpFile(3, 2, 8, eight.colours, eight.rows);
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    auto field32 = [&](std::size_t at, uint32_t v) { return with([=](Bytes& b) { putLe32(b, at, v); }); };
    auto field16 = [&](std::size_t at, uint16_t v) { return with([=](Bytes& b) { putLe16(b, at, v); }); };
    auto truncated = [&](std::size_t size) { return with([=](Bytes& b) { b.resize(size); }); };
    const uint32_t kMinHeight = static_cast<uint32_t>(std::numeric_limits<int32_t>::min());
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"magic only", truncated(2)},
        {"info header cut short", truncated(53)},
        {"palette cut short", truncated(54 + 4 * 3 - 1)},
        {"pixels cut short", truncated(good.size() - 1)},
        {"wrong magic", with([](Bytes& b) { b[0] = 'M'; b[1] = 'B'; })},
        {"core header", field32(kHeaderSize, 12)},
        {"header size past the end", field32(kHeaderSize, 200)},
        {"header size 4 GiB", field32(kHeaderSize, 0xFFFFFFFF)},
        {"width 0", field32(kWidth, 0)},
        {"negative width", field32(kWidth, 0xFFFFFFFD)},
        {"height 0", field32(kHeight, 0)},
        {"height INT32_MIN", field32(kHeight, kMinHeight)},
        {"top-down taller than the data", field32(kHeight, static_cast<uint32_t>(-3))},
        {"planes 0", field16(kPlanes, 0)},
        {"planes 2", field16(kPlanes, 2)},
        {"bit count 0", field16(kBitCount, 0)},
        {"bit count 2", field16(kBitCount, 2)},
        {"bit count 16", field16(kBitCount, 16)},
        {"bit count 64", field16(kBitCount, 64)},
        {"RLE8", field32(kCompression, 1)},
        {"bit fields", field32(kCompression, 3)},
        {"palette larger than the file", field32(kColoursUsed, 256)},
        {"palette count 4 G", field32(kColoursUsed, 0xFFFFFFFF)},
        {"pixel offset past the end", field32(kPixelOffset, static_cast<uint32_t>(good.size() + 1))},
        {"pixel offset 4 GiB", field32(kPixelOffset, 0xFFFFFFFF)},
        {"pixel offset one byte late", field32(kPixelOffset, 14 + 40 + 12 + 1)},
        {"16 GiB of pixels", with([](Bytes& b) { putLe32(b, kWidth, 65536); putLe32(b, kHeight, 65536); })},
        {"largest sizes", with([](Bytes& b) { putLe32(b, kWidth, 0x7FFFFFFF); putLe32(b, kHeight, 0x80000001); })},
        {"1 GiB of pixels in a tiny file", with([](Bytes& b) { putLe32(b, kWidth, 32768); putLe32(b, kHeight, 32768); })},
        {"a row wider than 1 GiB", with([](Bytes& b) { putLe32(b, kWidth, 0x7FFFFFFF); putLe32(b, kHeight, 1); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.file), nullptr);
        EXPECT_EQ(liveObjectCount(), live_);
    }
    EXPECT_EQ(LoadHostBitmap(nullptr), nullptr);
    EXPECT_EQ(LoadHostBitmap((path_ + ".missing").c_str()), nullptr);
    EXPECT_EQ(LoadHostBitmap(std::filesystem::temp_directory_path().c_str()), nullptr);
    // Only regular files are read: a FIFO with no writer must not block, and
    // a device must not be read.
    const std::string fifo = path_ + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadHostBitmap(fifo.c_str()), nullptr);
    ::unlink(fifo.c_str());
    EXPECT_EQ(LoadHostBitmap("/dev/zero"), nullptr);
    // The unchanged file does load.
    const HBITMAP bitmap = load(good);
    ASSERT_NE(bitmap, nullptr);
    DeleteHostBitmap(bitmap);
    EXPECT_EQ(liveObjectCount(), live_);
}

// Random files, and valid ones with random bytes changed, never crash or read
// outside the file: each gives null or a bitmap whose every pixel reads.
TEST_F(HostFunctions, RandomAndMutatedFilesLoadSafely) {
    std::mt19937 random(20240611);
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes file;
        if (i % 3 == 0) {
            file.resize(random() % 200);
            for (uint8_t& b : file) b = byte();
            if (file.size() >= 2) {
                file[0] = 'B';
                file[1] = 'M';
            }
        } else {
            const Sample& s = kSamples[random() % std::size(kSamples)];
            file = bmpFile(3, 2, s.bitCount, s.colours, s.rows);
            if (s.bitCount == 32 && random() % 2) {
                // The same pixels with their channels given as masks.
                const uint8_t masks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
                file.insert(file.begin() + 54, masks, masks + 12);
                putLe32(file, kPixelOffset, 54 + 12);
                putLe32(file, kCompression, 3);
            }
            // Mostly the headers, sometimes anywhere; sometimes cut short.
            for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
                const std::size_t at = random() % 2 ? 2 + random() % 52 : random() % file.size();
                file[at] = random() % 4 ? byte() : static_cast<uint8_t>(file[at] ^ (1u << (random() % 8)));
            }
            if (random() % 8 == 0) file.resize(random() % file.size());
        }
        const HBITMAP bitmap = load(file);
        if (bitmap == nullptr) continue;
        ++loaded;
        const Bitmap* b = findBitmap(bitmap);
        ASSERT_NE(b, nullptr);
        ASSERT_GT(b->width, 0);
        ASSERT_GT(b->height, 0);
        // Small enough that reading it all is cheap: the file held its pixels.
        ASSERT_LE(b->stride * static_cast<std::size_t>(b->height), file.size());
        readAndFree(bitmap);
    }
    EXPECT_GT(loaded, 100);  // the mutations reach the pixel reading
    EXPECT_EQ(liveObjectCount(), live_);
}

TEST_F(HostFunctions, HostBitmapsAndDcsHoldWhatTheyWereMadeWith) {
    const uint32_t pixels[] = {kA, kB, kC, 0xFFFFFF, 0, kA};  // 3 x 2, top row first
    const HBITMAP bitmap = CreateHostBitmap(3, 2, pixels);
    ASSERT_NE(bitmap, nullptr);
    const auto picture = readAndFree(bitmap);
    EXPECT_EQ(picture, (std::vector<std::vector<COLORREF>>{{kA, kB, kC}, {0xFFFFFF, 0, kA}}));
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 2}, {3, 0}, {-1, 2}, {3, -2}}) {
        EXPECT_EQ(CreateHostBitmap(w, h, pixels), nullptr);
    }
    EXPECT_EQ(CreateHostBitmap(3, 2, nullptr), nullptr);

    const HDC host = CreateHostDc(5, 4);
    ASSERT_NE(host, nullptr);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(GetHostPixel(host, x, y), 0xFFFFFFu);
    }
    EXPECT_EQ(GetHostPixel(host, 5, 0), CLR_INVALID);
    EXPECT_EQ(GetHostPixel(host, 0, 4), CLR_INVALID);
    DeleteHostDc(host);  // the DC and its bitmap
    EXPECT_EQ(liveObjectCount(), live_);
    EXPECT_EQ(GetHostPixel(host, 0, 0), CLR_INVALID);  // stale
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 4}, {5, 0}, {-5, 4}, {65536, 65536}}) {
        EXPECT_EQ(CreateHostDc(w, h), nullptr);
    }
    EXPECT_EQ(liveObjectCount(), live_);
}

TEST_F(HostFunctions, DeletingFreesOnlyLiveHostObjects) {
    // The library's own DCs and bitmaps are not the host's to free.
    const HDC libraryDc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HBITMAP libraryBitmap = CreateDIBSection(libraryDc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    const HGDIOBJ placeholder = SelectObject(libraryDc, asObject(libraryBitmap));
    DeleteHostDc(libraryDc);
    DeleteHostBitmap(libraryBitmap);
    EXPECT_NE(findDc(libraryDc), nullptr);
    EXPECT_EQ(GetCurrentObject(libraryDc, OBJ_BITMAP), asObject(libraryBitmap));
    SelectObject(libraryDc, placeholder);
    DeleteObject(asObject(libraryBitmap));
    DeleteDC(libraryDc);
    const HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    DeleteHostBitmap(section);
    EXPECT_NE(findBitmap(section), nullptr);
    DeleteObject(asObject(section));
    // A host bitmap passed as a DC and a host DC as a bitmap are refused.
    const uint32_t white = 0xFFFFFF;
    const HBITMAP bitmap = CreateHostBitmap(1, 1, &white);
    const HDC host = CreateHostDc(1, 1);
    DeleteHostDc(reinterpret_cast<HDC>(bitmap));
    DeleteHostBitmap(reinterpret_cast<HBITMAP>(host));
    EXPECT_NE(findBitmap(bitmap), nullptr);
    EXPECT_NE(findDc(host), nullptr);
    DeleteHostBitmap(bitmap);
    DeleteHostDc(host);
    EXPECT_EQ(liveObjectCount(), live_);
    // Null, stale and foreign handles do nothing.
    int foreign = 0;
    DeleteHostBitmap(nullptr);
    DeleteHostDc(nullptr);
    DeleteHostBitmap(bitmap);
    DeleteHostDc(host);
    DeleteHostBitmap(reinterpret_cast<HBITMAP>(&foreign));
    DeleteHostDc(reinterpret_cast<HDC>(&foreign));
    EXPECT_EQ(GetHostPixel(reinterpret_cast<HDC>(&foreign), 0, 0), CLR_INVALID);
    EXPECT_EQ(GetHostPixel(nullptr, 0, 0), CLR_INVALID);
    EXPECT_EQ(liveObjectCount(), live_);
}

}  // namespace
}  // namespace kelvarion::standin

namespace kelvarion::standin {
namespace {

TEST(HostFonts, FaceNamesResolveToTheInstalledFamiliesTheyAreDrawnWith) {
    // No FangSong face covering simplified Chinese is installed: the Song
    // face stands in, and says so.
    const struct {
        const char* face;
        const char* family;
        int32_t replaced;
    } cases[] = {
        {"宋体", "AR PL UMing CN", 0},          {"", "AR PL UMing CN", 0},
        {nullptr, "AR PL UMing CN", 0},         {"楷体", "AR PL UKai CN", 0},
        {"黑体", "Noto Sans CJK SC", 0},        {"Noto Serif CJK SC", "Noto Serif CJK SC", 0},
        {"方正小标宋简体", "AR PL UMing CN", 1}, {"仿宋", "AR PL UMing CN", 1},
        // Arial's metric twin is Arial enough for the rules that name it.
        {"Arial", "Liberation Sans", 0},         {"arial", "Liberation Sans", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face == nullptr ? "null" : c.face);
        char family[64];
        int32_t replaced = -1;
        EXPECT_EQ(GetFontFamily(c.face, family, sizeof family, &replaced),
                  static_cast<int32_t>(std::strlen(c.family)));
        EXPECT_STREQ(family, c.family);
        EXPECT_EQ(replaced, c.replaced);
    }
    char tiny[4] = "xyz";
    EXPECT_EQ(GetFontFamily("宋体", tiny, sizeof tiny, nullptr), 0);  // does not fit
    EXPECT_EQ(GetFontFamily("宋体", nullptr, 64, nullptr), 0);
    // The aliased names, in their usual spelling.
    std::vector<std::string> known;
    char face[64];
    for (int32_t i = 0; GetKnownFontFace(i, face, sizeof face) > 0; ++i) known.emplace_back(face);
    EXPECT_EQ(known.size(), 17u);
    EXPECT_EQ(known.front(), "宋体");
    EXPECT_NE(std::find(known.begin(), known.end(), "Microsoft YaHei"), known.end());
}

TEST(HostFonts, AFontFileIsTakenAndAnythingElseRefused) {
    const std::string notAFont = (std::filesystem::temp_directory_path() /
                                  ("kelvarion-not-a-font-" + std::to_string(::getpid()))).string();
    {
        std::ofstream out(notAFont);
        out << "not a font\n";
    }
    EXPECT_EQ(AddFontFile(notAFont.c_str()), 0);
    EXPECT_EQ(AddFontFile(nullptr), 0);
    EXPECT_EQ(AddFontFile("/usr/share/fonts/truetype/arphic/ukai.ttc"), 1);
    char family[64];
    EXPECT_GT(GetFontFamily("楷体", family, sizeof family, nullptr), 0);  // lookups work again afterwards
    EXPECT_STREQ(family, "AR PL UKai CN");
    std::remove(notAFont.c_str());
}

}  // namespace
}  // namespace kelvarion::standin
