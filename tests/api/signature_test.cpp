// Signatures through the UTF-8 interface: drawn in one pass, they are the
// image PrepareWrite and one AddLine per segment leave, and the documents
// the signature the document layer records; bad input names its field.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "api_support.h"
#include "document/vector_seal.h"

namespace kelvarion::test {
namespace {

// Strokes of every kind: short and long, pens of 0 to 9 pixels (the same
// width several times in a row, and changing), dots, and segments that
// leave the image.
std::vector<kelvarion_signature_segment> strokes(int32_t width, int32_t height) {
    // The fixed seed makes the strokes the same on each run, and the standard fixes what mt19937
    // returns. The ranges are taken with % because the output of the standard distributions
    // differs between libraries.
    std::mt19937 random(7);
    std::vector<kelvarion_signature_segment> segments;
    int32_t x = width / 2, y = height / 2;
    for (int i = 0; i < 300; ++i) {
        // Of each forty segments the first twenty use pen 3 and the rest a random pen of 0 to 9.
        // The generator is called for the pen only in the second half, so changing this condition
        // changes the strokes that follow.
        const int32_t pen = i % 40 < 20 ? 3 : static_cast<int32_t>(random() % 10);
        const int32_t nx = x + static_cast<int32_t>(random() % 41) - 20;
        const int32_t ny = y + static_cast<int32_t>(random() % 31) - 15;
        // Every seventeenth segment (i = 0, 17, 34, ...) ends where it starts, which makes it a
        // dot. The walk still moves on to nx, ny afterwards, so the next segment does not start at
        // the dot.
        segments.push_back({x, y, i % 17 == 0 ? x : nx, i % 17 == 0 ? y : ny, pen});
        // The clamp holds the next start within 30 pixels of the image, not the end just stored.
        // At width 400 a start lies in -30 to 430, and an end can reach 450.
        x = std::clamp(nx, -30, width + 30);
        y = std::clamp(ny, -30, height + 30);
    }
    // One last diagonal has both ends outside the image and crosses all of it, so it must be
    // clipped at both ends.
    segments.push_back({-50, -50, width + 50, height + 50, 4});
    return segments;
}

// The result points into the vector instead of copying it, so the vector must outlive the
// signature and must not grow while it is in use.
kelvarion_signature signatureOf(const std::vector<kelvarion_signature_segment>& segments, uint32_t width,
                                uint32_t height) {
    return {sizeof(kelvarion_signature), width, height, 0x102030, 300, segments.data(), segments.size()};
}

TEST(Signature, IsTheImageAddLineLeavesDrawnInOnePass) {
    const ContextHandle context = makeContext();
    // Width 400 is a multiple of four and 97 is not, so the second size also covers rows with
    // padding.
    for (const auto& [width, height] : {std::pair{400, 150}, std::pair{97, 33}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const std::vector<kelvarion_signature_segment> segments = strokes(width, height);
        uint8_t* pixels = nullptr;
        // PrepareWrite takes red in the low byte, so 0x302010 is the colour that signatureOf
        // writes as 0x102030.
        ASSERT_EQ(PrepareWrite(&pixels, width, height, 0x302010), 1);
        for (const kelvarion_signature_segment& s : segments) AddLine(&pixels, s.x1, s.y1, s.x2, s.y2, s.width);
        InkRows expected{width, height, {}};
        // Rows are padded to a multiple of four bytes: 97 gives 100, and 400 stays 400.
        const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
        // The AddLine image has its bottom row first. Reading from the last row up gives the top
        // row first, and copying only width bytes drops the padding.
        for (int32_t row = height - 1; row >= 0; --row) {
            const uint8_t* line = pixels + static_cast<std::size_t>(row) * stride;
            expected.pixels.insert(expected.pixels.end(), line, line + width);
        }
        // Without this check two blank images would pass as equal.
        ASSERT_GT(inkCount(expected), 1000u);

        const kelvarion_signature signature =
            signatureOf(segments, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        // Both formats are held against the same one-byte-per-pixel ink, so rowsOf has to reduce
        // the RGBA image to its ink.
        for (const kelvarion_format format : {KELVARION_FORMAT_INK, KELVARION_FORMAT_RGBA}) {
            kelvarion_image* image = nullptr;
            ASSERT_EQ(kelvarion_render_signature(context.get(), &signature, format, &image), KELVARION_OK)
                << kelvarion_context_message(context.get());
            const ImageHandle owned(image);
            EXPECT_EQ(rowsOf(*image), expected);
            EXPECT_EQ(image->colour, 0x102030u);
            EXPECT_EQ(image->dpi, 300u);
        }
    }
}

TEST(Signature, DocumentsAreTheRecordedSignature) {
    const ContextHandle context = makeContext();
    const std::vector<kelvarion_signature_segment> segments = strokes(200, 80);
    const kelvarion_signature signature = signatureOf(segments, 200, 80);
    for (const kelvarion_document_format format : {KELVARION_DOCUMENT_SVG, KELVARION_DOCUMENT_PDF}) {
        const bool pdf = format == KELVARION_DOCUMENT_PDF;
        uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(kelvarion_render_signature_document(context.get(), &signature, format, &data, &size), KELVARION_OK)
            << kelvarion_context_message(context.get());
        // The strokes as the handwriting canvas draws each AddLine, recorded.
        std::vector<document::SignatureSegment> recorded;
        for (const auto& s : segments) recorded.push_back({s.x1, s.y1, s.x2, s.y2, s.width});
        document::VectorSeal expected;
        // The recorder takes the colour in the same swapped order as PrepareWrite, and the dpi
        // must match the 300 set by signatureOf.
        ASSERT_TRUE(document::recordSignature(200, 80, 0x302010, 300, recorded, expected));
        // The strings are built and compared by length, so a zero byte inside a PDF does not end
        // the comparison early.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size),
                  pdf ? document::writePdf(expected) : document::writeSvg(expected));
        // A zero byte follows the data and is not counted in size.
        EXPECT_EQ(data[size], 0);
        kelvarion_bytes_free(data);
    }
}

TEST(Signature, BadInputNamesItsField) {
    const kelvarion_signature_segment stroke{10, 10, 50, 20, 3};
    struct Case {
        const char* name;
        kelvarion_signature signature;
        kelvarion_status status;
        const char* message;
    };
    // Each case starts from a valid signature of one stroke and changes it, so the status can only
    // come from that change. The signature keeps the address of stroke, which lives until the test
    // ends.
    const auto with = [&](auto change) {
        kelvarion_signature s{sizeof(kelvarion_signature), 100, 50, 0, 300, &stroke, 1};
        change(s);
        return s;
    };
    const kelvarion_signature_segment far{0, 0, 1'000'000'001, 0, 1};
    const kelvarion_signature_segment negative{0, 0, 5, 5, -2};
    const Case cases[] = {
        {"size", with([](kelvarion_signature& s) { s.size = 8; }), KELVARION_ERROR_BAD_ARGUMENT, "size: 8, but a"},
        {"width", with([](kelvarion_signature& s) { s.width = 0; }), KELVARION_ERROR_BAD_ARGUMENT, "width: 0 pixels"},
        {"too large", with([](kelvarion_signature& s) { s.width = s.height = 40000; }), KELVARION_ERROR_SIZE_LIMIT,
         "signature: 40000 x 40000 pixels"},
        {"dpi", with([](kelvarion_signature& s) { s.dpi = 0; }), KELVARION_ERROR_BAD_ARGUMENT, "dpi: 0 is out of range"},
        {"colour", with([](kelvarion_signature& s) { s.colour = 0x1000000; }), KELVARION_ERROR_BAD_ARGUMENT,
         "colour: past 0xFFFFFF"},
        {"segments", with([](kelvarion_signature& s) { s.segments = nullptr; }), KELVARION_ERROR_BAD_ARGUMENT,
         "segments: null"},
        {"far", with([&](kelvarion_signature& s) { s.segments = &far; }), KELVARION_ERROR_BAD_ARGUMENT,
         "segments[0].x2: 1000000001 is out of range"},
        {"pen", with([&](kelvarion_signature& s) { s.segments = &negative; }), KELVARION_ERROR_BAD_ARGUMENT,
         "segments[0].width: -2 is out of range"},
    };
    const ContextHandle context = makeContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kelvarion_image* image = nullptr;
        EXPECT_EQ(kelvarion_render_signature(context.get(), &c.signature, KELVARION_FORMAT_INK, &image), c.status);
        EXPECT_EQ(image, nullptr);
        // rfind from position 0 finds only a match at the start, so each case gives the beginning
        // of the message and leaves the rest open.
        EXPECT_EQ(std::string(kelvarion_context_message(context.get())).rfind(c.message, 0), 0u)
            << kelvarion_context_message(context.get());
        uint8_t* data = nullptr;
        size_t size = 0;
        // The document call must refuse the same signature with the same status, and leave its
        // output null too.
        EXPECT_EQ(kelvarion_render_signature_document(context.get(), &c.signature, KELVARION_DOCUMENT_SVG, &data, &size),
                  c.status);
        EXPECT_EQ(data, nullptr);
    }
    kelvarion_image* image = nullptr;
    EXPECT_EQ(kelvarion_render_signature(context.get(), nullptr, KELVARION_FORMAT_INK, &image),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "signature: null");
    // This signature is valid, so the null output pointer alone causes the refusal.
    const kelvarion_signature good = with([](kelvarion_signature&) {});
    EXPECT_EQ(kelvarion_render_signature(context.get(), &good, KELVARION_FORMAT_INK, nullptr),
              KELVARION_ERROR_BAD_ARGUMENT);
    // No segments is a blank signature.
    const kelvarion_signature blank{sizeof(kelvarion_signature), 20, 10, 0, 300, nullptr, 0};
    // A null segment pointer is accepted here because the count is 0. The "segments" case above
    // has a count of 1 and is refused.
    ASSERT_EQ(kelvarion_render_signature(context.get(), &blank, KELVARION_FORMAT_INK, &image), KELVARION_OK);
    const ImageHandle owned(image);
    EXPECT_EQ(inkCount(rowsOf(*image)), 0u);
}

}  // namespace
}  // namespace kelvarion::test
