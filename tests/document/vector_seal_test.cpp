// The vector documents against the raster seal: each SVG rasterised by
// librsvg and each PDF by poppler, at the seal's own resolution, agrees with
// the library's image to one image pixel (see ink_agreement.h) on at least
// 99 % of the ink pixels, for every shape, with and without emblems.
//
// One seal is allowed 2 %: the two columns, whose large bold characters
// have the top edges of their horizontal strokes exactly on the centres of
// a row of canvas pixels. The raster glyph inks such a row, as GDI's glyphs
// do; a vector renderer covers it by half, and after the reduction that
// half row differs by 64 ink levels or more along every such edge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/vector_seal.h"
#include "kelvarion.h"
#include "library/library.h"
#include "parameters/seal_parameters.h"
#include "support/ink_agreement.h"

namespace kelvarion {
namespace {

namespace fs = std::filesystem;

enum class Format { Svg, Pdf };

// "星河科技有限公司", "合同专用章", "123": GBK.
const char* const kName = "\xd0\xc7\xba\xd3\xbf\xc6\xbc\xbc\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe";
const char* const kTitle = "\xba\xcf\xcd\xac\xd7\xa8\xd3\xc3\xd5\xc2";
const char* const kSong = "\xcb\xce\xcc\xe5";

struct Seal {
    const char* label;
    int32_t shape;
    std::array<double, 20> m;  // MakeSeal's measurements, in order
    const char* text1;
    const char* text2;
    const char* text3;
    uint32_t emblem;  // 0, or the number AddImage gave
    uint32_t colour;
    uint32_t dpi;
    double limit = 1.0;  // share of the ink pixels that may disagree, %
};

class VectorSeals : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tools_ = runTool("rsvg-convert --version") && runTool("pdftoppm -v");
    }
    static bool runTool(const std::string& command) { return test::runCommand(command); }

    void SetUp() override {
        if (!tools_) GTEST_SKIP() << "rsvg-convert and pdftoppm are needed (scripts/install-deps.sh)";
        char pattern[] = "/tmp/kelvarion-vector-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The SVG or PDF of the seal, drawn with the emblems AddImage
    // registered, under the lock MakeSeal takes.
    std::string document(Format format, const Seal& s) {
        std::string bytes;
        library::lockedCall([&] {
            const parameters::SealParameters block =
                parameters::buildSealParameters({kSong, s.text1, s.text2, s.text3, s.m, s.emblem, s.colour, s.dpi});
            const library::LibraryState& state = library::g_library;
            document::VectorSeal seal;
            if (!state.context.ready() || !document::recordSeal(state.context.emblemDc, state.emblems, s.shape, block, seal)) {
                return;
            }
            bytes = format == Format::Svg ? document::writeSvg(seal) : document::writePdf(seal);
        });
        EXPECT_FALSE(bytes.empty()) << s.label;
        return bytes;
    }

    test::InkImage raster(const Seal& s) {
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        const auto& m = s.m;
        EXPECT_NE(MakeSeal(s.shape, kSong, s.text1, s.text2, s.text3, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
                           m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19], s.emblem,
                           s.colour, s.dpi, &pixels, &w, &h),
                  nullptr);
        return test::inkFromLibrary(pixels, w, h);
    }

    // Both documents of the seal against its raster image.
    void expectAgreement(const Seal& s) {
        const test::InkImage expected = raster(s);
        const std::string svg = (dir_ / "seal.svg").string();
        const std::string pdf = (dir_ / "seal.pdf").string();
        std::ofstream(svg, std::ios::binary) << document(Format::Svg, s);
        std::ofstream(pdf, std::ios::binary) << document(Format::Pdf, s);

        test::RgbaImage fromSvg, fromPdf;
        ASSERT_TRUE(test::rasteriseSvg(svg, (dir_ / "svg.png").string(), expected.width, expected.height)) << s.label;
        ASSERT_TRUE(test::readPng((dir_ / "svg.png").string(), fromSvg)) << s.label;
        ASSERT_TRUE(test::rasterisePdf(pdf, (dir_ / "pdf").string(), expected.width, expected.height)) << s.label;
        ASSERT_TRUE(test::readPng((dir_ / "pdf.png").string(), fromPdf)) << s.label;

        const test::Agreement svgAgreement = test::compareInk(expected, test::inkFromAlpha(fromSvg));
        const test::Agreement pdfAgreement = test::compareInk(expected, test::inkOnWhite(fromPdf, s.colour));
        EXPECT_GT(svgAgreement.inkPixels, 100u) << s.label;
        EXPECT_LE(svgAgreement.percent(), s.limit) << s.label << ": SVG";
        EXPECT_LE(pdfAgreement.percent(), s.limit) << s.label << ": PDF";
        std::printf("%-34s SVG %5.2f %%  PDF %5.2f %% of %zu ink pixels disagree\n", s.label, svgAgreement.percent(),
                    pdfAgreement.percent(), svgAgreement.inkPixels);
    }

    static bool tools_;
    fs::path dir_;
};

bool VectorSeals::tools_ = false;

// Measurements: width, height, borderWidth, text1CharWidth, text1CharHeight,
// text1Offset, text1ArcAngle, innerBorderGap, emblemSize, barWidth,
// barPenWidth, barHeight, barOffset, text2 width, height, offset, text3
// width, height, offset, text3ArcAngle.
TEST_F(VectorSeals, AgreeWithTheRasterSealForEveryShape) {
    const Seal seals[] = {
        {"round, arc texts, bar", 1, {42, 42, 1.2, 5.6, 6.5, 0.8, 240, 0, 14, 14, 0.5, 0, 8.5, 4, 4, 1, 2.4, 2.8, 0.6, 70},
         kName, kTitle, "1101080123456", 0, 0x0000FF, 300},
        {"oval, inner border, straight text3", 1, {45, 30, 1, 4, 4.5, 0.6, 200, 0.6, 0, 0, 0, 0, 0, 3, 3.5, -4, 2.5, 2.5, 0.5, 0},
         kName, kTitle, "123", 0, 0x800000, 254},
        {"triangle, inner outline, box", 2, {53, 47, 1.4, 4, 4, 1, 0, 0.5, 0, 20, 0.6, 8, 0, 4, 4, 1, 3, 3, 0.5, 0},
         kTitle, kTitle, "123", 0, 0x0000FF, 200},
        {"diamond, inner outline, box", 3, {59, 35, 1.1, 4, 4, 0, 0, 0.5, 0, 24, 0.5, 8, 0, 4, 4, 0, 0, 0, 0, 0},
         kTitle, kTitle, "", 0, 0x00AA00, 300},
        {"rectangle, one line", 4, {50, 20, 1, 5, 6, 0, 0, 0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         kTitle, "", "", 0, 0x0000FF, 300},
        {"rectangle, two lines", 5, {40, 20, 0.8, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 0, 0, 0, 0, 0},
         kTitle, kTitle, "", 0, 0x0000FF, 240},
        {"rectangle, two columns", 6, {24, 24, 1, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0},
         "\xd5\xc5\xc8\xfd", "\xd5\xc5\xc8\xfd", "", 0, 0x0000FF, 300, 2.0},
        {"rectangle, three lines", 7, {50, 30, 1, 4, 5, 0, 0, 0.5, 0, 0, 0, 0, 0, 3, 4, 1, 3, 3, 1, 0},
         kTitle, kTitle, "123", 0, 0x0000FF, 300},
    };
    for (const Seal& s : seals) expectAgreement(s);
}

TEST_F(VectorSeals, AgreeWithEmblems) {
    // The star goes into the documents as its outline, any other bitmap as
    // the pixels it stamps, over the bar and border under its square.
    HBITMAP star = CreateStarBitmap(330);
    std::vector<uint32_t> picture(40 * 30, 0xFFFFFF);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            if ((x / 5 + y / 5) % 2 == 0 || x == y) picture[static_cast<std::size_t>(y) * 40 + x] = 0x202020;
        }
    }
    HBITMAP chequer = CreateHostBitmap(40, 30, picture.data());
    ASSERT_EQ(AddImage(star), 1);
    const auto starNumber = static_cast<uint32_t>(library::g_library.emblems.size());
    ASSERT_EQ(AddImage(chequer), 1);
    const auto chequerNumber = starNumber + 1;
    const Seal seals[] = {
        {"round, the star", 1, {42, 42, 1.2, 5.6, 6.5, 0.8, 240, 0, 14, 14, 0.5, 0, 4, 4, 4, 1, 2.4, 2.8, 0.6, 70},
         kName, "", "1101080123456", starNumber, 0x0000FF, 300},
        {"round, a bitmap over the bar", 1, {40, 40, 1.2, 5, 6, 0.8, 220, 0, 16, 30, 1, 0, 0, 4, 4, 1, 0, 0, 0, 0},
         kName, kTitle, "", chequerNumber, 0x0000FF, 254},
    };
    for (const Seal& s : seals) expectAgreement(s);
    DeleteHostBitmap(star);
    DeleteHostBitmap(chequer);
}

TEST_F(VectorSeals, StarIsItsOutlineAndOtherEmblemsAreImagesInSvg) {
    HBITMAP star = CreateStarBitmap(200);
    ASSERT_EQ(AddImage(star), 1);
    const auto number = static_cast<uint32_t>(library::g_library.emblems.size());
    Seal s{"", 1, {30, 30, 1, 4, 4, 0.5, 200, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "", "", "", number, 0xFF, 300};
    const std::string svg = document(Format::Svg, s);
    EXPECT_EQ(svg.find("<image"), std::string::npos);
    // Any other bitmap, black on white as the star is, goes in as an image.
    std::vector<uint32_t> copy(200 * 200, 0xFFFFFF);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            if ((x - 100) * (x - 100) + (y - 100) * (y - 100) < 80 * 80) copy[static_cast<std::size_t>(y) * 200 + x] = 0;
        }
    }
    HBITMAP picture = CreateHostBitmap(200, 200, copy.data());
    ASSERT_EQ(AddImage(picture), 1);
    s.emblem = number + 1;
    EXPECT_NE(document(Format::Svg, s).find("<image"), std::string::npos);
    DeleteHostBitmap(star);
    DeleteHostBitmap(picture);
}

TEST_F(VectorSeals, SizeIsTheImagesInMillimetres) {
    // 42 mm at 300 dpi is a 496-pixel image: 41.994667 mm, 119.04 pt.
    const Seal s{"", 4, {42, 20, 1, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kTitle, "", "", 0, 0xFF, 300};
    const std::string svg = document(Format::Svg, s);
    EXPECT_NE(svg.find("width=\"41.994667mm\" height=\"19.981333mm\" viewBox=\"0 0 992 472\""), std::string::npos);
    const std::string pdf = document(Format::Pdf, s);
    EXPECT_NE(pdf.find("/MediaBox [0 0 119.04 56.64]"), std::string::npos);
    EXPECT_EQ(pdf.rfind("%%EOF\n"), pdf.size() - 6);
}

TEST_F(VectorSeals, SignatureAgreesWithTheHandwritingCanvas) {
    const int32_t segments[][5] = {{20, 100, 60, 40, 3}, {60, 40, 100, 110, 4}, {100, 110, 160, 50, 2},
                                   {200, 80, 200, 80, 6}, {10, 140, 380, 130, 1}, {230, 30, 330, 120, 8}};
    uint8_t* pixels = nullptr;
    ASSERT_EQ(PrepareWrite(&pixels, 400, 150, 0x000000), 1);
    for (const auto& s : segments) AddLine(&pixels, s[0], s[1], s[2], s[3], s[4]);
    const test::InkImage expected = test::inkFromLibrary(pixels, 400, 150);
    std::vector<document::SignatureSegment> strokes;
    for (const auto& s : segments) strokes.push_back({s[0], s[1], s[2], s[3], s[4]});
    document::VectorSeal signature;
    ASSERT_TRUE(document::recordSignature(400, 150, 0x000000, 300, strokes, signature));
    for (const Format format : {Format::Svg, Format::Pdf}) {
        const std::string path = (dir_ / (format == Format::Svg ? "sign.svg" : "sign.pdf")).string();
        std::ofstream(path, std::ios::binary)
            << (format == Format::Svg ? document::writeSvg(signature) : document::writePdf(signature));
        test::RgbaImage image;
        if (format == Format::Svg) {
            ASSERT_TRUE(test::rasteriseSvg(path, (dir_ / "sign.png").string(), 400, 150));
            ASSERT_TRUE(test::readPng((dir_ / "sign.png").string(), image));
            EXPECT_LE(test::compareInk(expected, test::inkFromAlpha(image)).percent(), 1.0);
        } else {
            ASSERT_TRUE(test::rasterisePdf(path, (dir_ / "sign").string(), 400, 150));
            ASSERT_TRUE(test::readPng((dir_ / "sign.png").string(), image));
            EXPECT_LE(test::compareInk(expected, test::inkOnWhite(image, 0)).percent(), 1.0);
        }
    }
}

}  // namespace
}  // namespace kelvarion
