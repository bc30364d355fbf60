// Stamping documents through the UTF-8 interface: documents given as paths
// or bytes, written to a path or handed back, every bad request refused
// naming its field with nothing written, and what a stamp noticed. (Where
// the mark lands on every kind of page is the command's end-to-end test,
// tests/tools/stamp_cli_test.cpp, which stamps through this interface.)
#if KELVARION_STAMP_TESTS
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <png.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kelvarion_seal.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// Lets unique_ptr hand the context back to the library that created it. unique_ptr skips its
// deleter when it holds null, so the empty handle makeContext returns on failure is not passed to
// kelvarion_context_free.
struct ContextDeleter {
    void operator()(kelvarion_context* context) const { kelvarion_context_free(context); }
};
using ContextHandle = std::unique_ptr<kelvarion_context, ContextDeleter>;

// Failure comes back as an empty handle, not as an exception or a test failure, so the caller has
// to check it, as SetUp does.
ContextHandle makeContext() {
    kelvarion_context* context = nullptr;
    return kelvarion_context_create(&context) == KELVARION_OK ? ContextHandle(context) : ContextHandle();
}

// A file that cannot be opened reads as an empty string, just like an empty file. Where the
// difference matters, test for existence as well.
std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file when
// the function returns. A failed write is not reported.
void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An A4 document of `pages` pages, each with a line of text.
std::string pdfDocument(int pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper document(pdf);
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> >>"));
        // The page starts with a single content stream, not an array. The path test relies on this
        // to tell a stamped page from one left alone. The stream fills a grey 60 x 60 square and
        // names no font, so the empty /Resources is enough.
        page.replaceKey("/Contents", pdf.newStream("0.5 g 150 150 60 60 re f"));
        // The false argument appends the page at the end, which keeps the pages in loop order.
        document.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A fixed /ID makes documents with the same page count come out the same on each run. The
    // memory buffer below can be fetched only after write().
    writer.setStaticID(true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// A white RGB PNG that records no resolution.
std::string whitePng(int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The cast comes first so that the whole product is computed as size_t. A 400 x 400 image
    // takes 400 * 400 * 3 = 480000 bytes, with 0xFF in each channel for white.
    const std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 0xFF);
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports how many bytes the PNG needs. The second call writes
    // into a string of that size and sets size to what it used, to which the string is then cut.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// Decoded RGBA pixels of a PNG held in memory.
std::vector<uint8_t> decodePng(const std::string& bytes, int& width, int& height) {
    // Failure returns an empty vector and leaves width and height as the caller set them. Start
    // them at 0, so that a failed decode shows up as a wrong size.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return {};
    // Set between the two read calls: the first fills in the file's own format, and replacing it
    // asks libpng to convert to four channels. PNG_IMAGE_SIZE depends on this format, so the
    // buffer is sized afterwards: 400 x 400 pixels give 640000 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgba;
}

// The pixels that took ink (anything but white), and their box.
struct Inked {
    int count = 0;
    // The box starts inside out, so the first inked pixel sets all four sides. With no ink, right
    // - left + 1 is -1 - 2^30 + 1, far below zero, and a size check on it fails.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Needs width * height * 4 bytes in rgba. The sides of the box are inclusive, so its extent is
// right - left + 1.
Inked inked(const std::vector<uint8_t>& rgba, int width, int height) {
    Inked found;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // Only pure white is skipped, so faint pixels at the edge of a mark count as ink and
            // widen the box. Alpha is not looked at.
            if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) continue;
            ++found.count;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
            found.top = std::min(found.top, y);
            found.bottom = std::max(found.bottom, y);
        }
    }
    return found;
}

// Bytes handed back by the library go back through its own free function, not through delete.
struct BytesDeleter {
    void operator()(uint8_t* data) const { kelvarion_bytes_free(data); }
};

class StampInterface : public ::testing::Test {
protected:
    // Each step needs the one before it, and a failed ASSERT ends SetUp at once. The test body is
    // then skipped, but TearDown still runs.
    void SetUp() override {
        context_ = makeContext();
        ASSERT_TRUE(context_);
        dir_ = kelvarion::test::makeScratchDirectory("kelvarion-stamp-api");
        ASSERT_FALSE(dir_.empty());
        // Names and values alternate, and the null ends the list.
        const char* const fields[] = {"name", "北京星河科技有限公司", "code", "1101080123456", nullptr};
        ASSERT_EQ(kelvarion_seal_preset(context_.get(), "company", fields, 0, &seal_), KELVARION_OK);
        // Init has to come before the assignments, since it would overwrite them. It leaves the
        // corner at bottom right, so x and y are millimetres from the right and bottom edges.
        kelvarion_stamp_init(&stamp_);
        stamp_.seal = seal_;
        stamp_.x = 50;
        stamp_.y = 50;
    }
    void TearDown() override {
        // The seal is freed here while its context is still alive, because context_ is released
        // only when the fixture is destroyed. dir_ can still be empty if SetUp stopped early.
        kelvarion_seal_free(seal_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Stamps bytes into bytes; the status, and the result in `out`.
    kelvarion_status stampBytes(const kelvarion_stamp& stamp, const std::string& input, std::string& out,
                                uint32_t* notices = nullptr) {
        // Starts at null so that, if a refused call leaves it alone, the owner below has nothing
        // to free.
        uint8_t* data = nullptr;
        size_t size = 0;
        const kelvarion_status status =
            kelvarion_stamp_bytes(context_.get(), &stamp, reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                  nullptr, &data, &size, notices);
        // Takes ownership before the copy, so the bytes are released even if building the string
        // throws.
        const std::unique_ptr<uint8_t, BytesDeleter> owned(data);
        // A failed call clears out, so the result of an earlier stamp cannot be mistaken for this
        // one's.
        out = status == KELVARION_OK ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
        return status;
    }

    std::string message() const { return kelvarion_context_message(context_.get()); }

    ContextHandle context_;
    fs::path dir_;
    // Owned by the fixture and freed in TearDown. stamp_ and its copies only borrow it.
    kelvarion_seal* seal_ = nullptr;
    kelvarion_stamp stamp_{};
};

TEST_F(StampInterface, StampsAPdfFromPathsOrBytesAsAnUpdateOfIt) {
    const std::string input = pdfDocument(3);
    writeBytes(dir_ / "in.pdf", input);
    // Page numbers count from 1, so these are pages[0] and pages[2] below, and pages[1] stays as
    // it was.
    stamp_.pages = "1,3";
    // Path to path, bytes to bytes, path to bytes: each the input's bytes
    // and an update after them that QPDF reads, pages 1 and 3 stamped.
    std::string fromBytes, fromPath;
    ASSERT_EQ(stampBytes(stamp_, input, fromBytes), KELVARION_OK) << message();
    ASSERT_EQ(kelvarion_stamp_file(context_.get(), &stamp_, (dir_ / "in.pdf").c_str(), (dir_ / "out.pdf").c_str(),
                                   nullptr, nullptr, nullptr),
              KELVARION_OK)
        << message();
    {
        uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(kelvarion_stamp_file(context_.get(), &stamp_, (dir_ / "in.pdf").c_str(), nullptr, &data, &size,
                                       nullptr),
                  KELVARION_OK)
            << message();
        const std::unique_ptr<uint8_t, BytesDeleter> owned(data);
        fromPath.assign(reinterpret_cast<const char*>(data), size);
    }
    for (const std::string& output : {fromBytes, readBytes(dir_ / "out.pdf"), fromPath}) {
        // Longer than the input and beginning with exactly its bytes: the stamp was appended, and
        // nothing before it was rewritten.
        ASSERT_GT(output.size(), input.size());
        EXPECT_EQ(output.compare(0, input.size(), input), 0);
        QPDF pdf;
        // QPDF reads from this buffer without copying it, so output has to outlive pdf, as it does
        // within the loop body.
        pdf.processMemoryFile("stamped", output.data(), output.size());
        // QPDF warns when it has to repair a file, so no warnings means the appended part was
        // readable as it stands.
        EXPECT_FALSE(pdf.anyWarnings());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        ASSERT_EQ(pages.size(), 3u);
        // pdfDocument gave the page one stream. Stamping turns /Contents into an array of three,
        // while the page not listed keeps its single stream.
        EXPECT_EQ(pages[0].getObjectHandle().getKey("/Contents").getArrayNItems(), 3);
        EXPECT_TRUE(pages[1].getObjectHandle().getKey("/Contents").isStream());
        EXPECT_EQ(pages[2].getObjectHandle().getKey("/Contents").getArrayNItems(), 3);
    }
    EXPECT_EQ(readBytes(dir_ / "in.pdf"), input);
}

TEST_F(StampInterface, StampsAnImageWithASealOrASignatureAtItsSize) {
    // 400 x 400 pixels at 100 dpi: a 42 mm seal is 165 pixels across, its
    // centre 50 mm (197 pixels) from the right and bottom edges.
    const std::string input = whitePng(400, 400);
    // whitePng records no resolution, and without one the stamp would be refused, as the case "an
    // image without a resolution" shows.
    stamp_.dpi = 100;
    std::string out;
    ASSERT_EQ(stampBytes(stamp_, input, out), KELVARION_OK) << message();
    int width = 0, height = 0;
    const std::vector<uint8_t> rgba = decodePng(out, width, height);
    // A failed decode leaves width at 0 and stops the test here, before inked reads the pixels.
    ASSERT_EQ(width, 400);
    const Inked seal = inked(rgba, width, height);
    // Adding 1 to the inclusive sides gives the true middle: pixels 0 to 9 centre on 5. The
    // expected centre is 400 - 196.85 = 203.15.
    EXPECT_NEAR((seal.left + seal.right + 1) / 2.0, 400 - 50 / 25.4 * 100, 2);
    EXPECT_NEAR((seal.top + seal.bottom + 1) / 2.0, 400 - 50 / 25.4 * 100, 2);
    EXPECT_NEAR(seal.right - seal.left + 1, 42 / 25.4 * 100, 3);

    // A signature drawn at 200 dpi comes in at half its pixels: its strokes
    // with their pens, 186 x 86 pixels, are 93 x 43.
    const kelvarion_signature_segment strokes[] = {{10, 50, 190, 50, 6}, {100, 10, 100, 90, 6}};
    kelvarion_signature signature{};
    signature.size = sizeof signature;
    signature.width = 200;
    signature.height = 100;
    signature.colour = 0x000080;
    signature.dpi = 200;
    // The signature only points at the strokes, so the array has to outlive the stamping call and
    // match segment_count.
    signature.segments = strokes;
    signature.segment_count = 2;
    // A stamp carries one mark. Leaving the seal set would get the request refused, as the case
    // "two marks" shows.
    stamp_.seal = nullptr;
    stamp_.signature = &signature;
    ASSERT_EQ(stampBytes(stamp_, input, out), KELVARION_OK) << message();
    const std::vector<uint8_t> signed_ = decodePng(out, width, height);
    const Inked ink = inked(signed_, width, height);
    EXPECT_NEAR(ink.right - ink.left + 1, 93, 2);
    EXPECT_NEAR(ink.bottom - ink.top + 1, 43, 2);
    // The mark is centred on 203.15 both ways, and the 6 pixel pens are 3 wide at half size,
    // covering about 201.65 to 204.65. Pixel 203 therefore lies wholly under the ink.
    const uint8_t* centre = &signed_[(static_cast<std::size_t>(203) * width + 203) * 4];
    EXPECT_LT(centre[0], 40);  // the signature's navy over white
    EXPECT_GT(centre[2], 100);
}

TEST_F(StampInterface, RefusesBadRequestsNamingTheFieldWritingNothing) {
    const std::string pdf = pdfDocument(1);
    writeBytes(dir_ / "in.pdf", pdf);
    writeBytes(dir_ / "in.png", whitePng(50, 50));
    writeBytes(dir_ / "notes.txt", "not a document\n");
    writeBytes(dir_ / "broken.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog\nendobj\ntrailer\n");
    const kelvarion_signature_segment stroke{0, 0, 10, 10, 2};
    // Filled by position: the struct's size, width 100, height 50, colour 0, 300 dpi, then the one
    // stroke and its count.
    kelvarion_signature signature{sizeof(kelvarion_signature), 100, 50, 0, 300, &stroke, 1};
    // A member by member copy: pointers inside it still belong to seal_, so the copy must not be
    // freed.
    kelvarion_seal badSeal = *seal_;
    badSeal.dpi = 0;
    struct Case {
        const char* label;
        // A std::function and not a plain function pointer, because some cases capture signature
        // or badSeal by reference.
        std::function<void(kelvarion_stamp&)> change;
        const char* input;
        kelvarion_status status;
        const char* message;  // how the message starts
    };
    // Each case changes a fresh copy of the valid stamp_, so its change or its input file is the
    // reason for the refusal. Sizes in the messages follow from the files: 595 / 72 * 25.4 is
    // 209.903 mm and 842 / 72 * 25.4 is 297.039 mm.
    const Case cases[] = {
        {"no size", [](kelvarion_stamp& s) { s.size = 0; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT, "size: 0"},
        {"no mark", [](kelvarion_stamp& s) { s.seal = nullptr; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT, "seal: null"},
        {"two marks", [&](kelvarion_stamp& s) { s.signature = &signature; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT,
         "signature: set"},
        {"a bad seal", [&](kelvarion_stamp& s) { s.seal = &badSeal; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT, "dpi: 0"},
        {"a signature of no width",
         [&](kelvarion_stamp& s) {
             // The seal has to go, or the request would be refused for having two marks before its
             // width counted.
             s.seal = nullptr;
             s.signature = &signature;
             // This changes the signature shared by the cases, not the copied stamp, which is why
             // the loop sets the width back to 100 each time.
             signature.width = 0;
         },
         "in.pdf", KELVARION_ERROR_BAD_ARGUMENT, "signature.width: 0 pixels"},
        {"a corner", [](kelvarion_stamp& s) { s.corner = 4; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT, "corner: 4"},
        {"x not a number", [](kelvarion_stamp& s) { s.x = std::nan(""); }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT,
         "x: not a finite number"},
        {"opacity", [](kelvarion_stamp& s) { s.opacity = 1.5; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT, "opacity: 1.5"},
        {"not a page list", [](kelvarion_stamp& s) { s.pages = "2-x"; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT,
         "pages: \"2-x\""},
        {"across one page",
         [](kelvarion_stamp& s) {
             // The document has one page, so page 2 is out of range as well, but the expected
             // message is about the list being too short.
             s.across = 1;
             s.pages = "2";
         },
         "in.pdf", KELVARION_ERROR_BAD_ARGUMENT, "pages: \"2\" is not a list of at least two pages"},
        {"not a document", [](kelvarion_stamp&) {}, "notes.txt", KELVARION_ERROR_BAD_DOCUMENT,
         "input: \"NOTES\" is not a PDF, PNG, JPEG, TIFF or BMP file"},
        {"a missing document", [](kelvarion_stamp&) {}, "missing.pdf", KELVARION_ERROR_IO, "input: cannot read"},
        {"not a PDF that can be read", [](kelvarion_stamp&) {}, "broken.pdf", KELVARION_ERROR_BAD_DOCUMENT,
         "input: \"BROKEN\" is not a PDF that can be read"},
        {"a page out of range", [](kelvarion_stamp& s) { s.pages = "1-3"; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT,
         "pages: page 3 is out of range (the document has 1 page)"},
        {"off the page", [](kelvarion_stamp& s) { s.x = 900; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT,
         "x: the seal's centre falls off page 1 (209.903 x 297.039 mm)"},
        {"below the page", [](kelvarion_stamp& s) { s.y = -10; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT,
         "y: the seal's centre falls off page 1"},
        {"a resolution for a PDF", [](kelvarion_stamp& s) { s.dpi = 300; }, "in.pdf", KELVARION_ERROR_BAD_ARGUMENT,
         "dpi: a PDF has no resolution"},
        {"an image without a resolution", [](kelvarion_stamp&) {}, "in.png", KELVARION_ERROR_BAD_ARGUMENT,
         "dpi: \"IN\" records no resolution"},
        {"a second page of an image", [](kelvarion_stamp& s) { s.pages = "2"; }, "in.png", KELVARION_ERROR_BAD_ARGUMENT,
         "pages: an image has one page"},
        {"off the image",
         [](kelvarion_stamp& s) {
             // At 100 dpi the 50 pixel image measures 50 / 100 * 25.4 = 12.7 mm, so the x of 50 mm
             // from stamp_ lands outside it.
             s.dpi = 100;
             s.corner = KELVARION_CORNER_TOP_LEFT;
         },
         "in.png", KELVARION_ERROR_BAD_ARGUMENT, "x: the seal's centre falls off the image (12.7 x 12.7 mm at 100 dpi)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        signature.width = 100;
        kelvarion_stamp stamp = stamp_;
        c.change(stamp);
        const fs::path input = dir_ / c.input;
        // Empty for missing.pdf, which is not on disk, and the comparison after the call is then
        // skipped.
        const std::string before = fs::exists(input) ? readBytes(input) : "";
        const fs::path output = dir_ / ("out" + input.extension().string());
        EXPECT_EQ(kelvarion_stamp_file(context_.get(), &stamp, input.c_str(), output.c_str(), nullptr, nullptr,
                                       nullptr),
                  c.status);
        std::string expected = c.message;
        // Messages quote the full path, known only at run time, so the table holds a capitalised
        // name in its place. For notes.txt, NOTES becomes the scratch folder, then notes, then
        // .txt. Capitals keep the search from matching ordinary words such as "input".
        for (const char* name : {"NOTES", "BROKEN", "IN"}) {
            const std::size_t at = expected.find(name);
            if (at == std::string::npos) continue;
            std::string file = name;
            for (char& ch : file) ch = static_cast<char>(std::tolower(ch));
            expected.replace(at, std::strlen(name), (dir_ / file).string() + input.extension().string());
        }
        // rfind from position 0 matches only at the start, so the rest of the message is free to
        // vary.
        EXPECT_EQ(message().rfind(expected, 0), 0u) << message();
        EXPECT_FALSE(fs::exists(output));
        if (!before.empty()) {
            EXPECT_EQ(readBytes(input), before);
        }
    }
    // Only the inputs are there: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);

    // The call's own arguments.
    std::string out;
    EXPECT_EQ(kelvarion_stamp_file(context_.get(), nullptr, (dir_ / "in.pdf").c_str(), (dir_ / "o.pdf").c_str(),
                                   nullptr, nullptr, nullptr),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(message(), "stamp: null");
    // With neither an output path nor a place for the bytes, the result would have nowhere to go.
    // The call after it gives both, which is refused as well.
    EXPECT_EQ(kelvarion_stamp_file(context_.get(), &stamp_, (dir_ / "in.pdf").c_str(), nullptr, nullptr, nullptr,
                                   nullptr),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(message().rfind("output_path: null, and so is output_data", 0), 0u) << message();
    uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(kelvarion_stamp_bytes(context_.get(), &stamp_, reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size(),
                                    (dir_ / "o.pdf").c_str(), &data, &size, nullptr),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(message().rfind("output_path: given, and so is output_data", 0), 0u) << message();
    EXPECT_EQ(kelvarion_stamp_bytes(context_.get(), &stamp_, nullptr, 0, nullptr, &data, &size, nullptr),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(message(), "input: null");
    // An empty string still has a non-null data pointer, so this passes the null check and is
    // refused as a document. Bytes have no path, so the message says "the document".
    EXPECT_EQ(stampBytes(stamp_, "", out), KELVARION_ERROR_BAD_DOCUMENT);
    EXPECT_EQ(message(), "input: the document is not a PDF, PNG, JPEG, TIFF or BMP file");
    // The refused calls handed nothing back, so there is nothing to free.
    EXPECT_EQ(data, nullptr);
    // Without a context there is no message to read, so the status is the only thing to check.
    EXPECT_EQ(kelvarion_stamp_file(nullptr, &stamp_, (dir_ / "in.pdf").c_str(), (dir_ / "o.pdf").c_str(), nullptr,
                                   nullptr, nullptr),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_FALSE(fs::exists(dir_ / "o.pdf"));
}

TEST_F(StampInterface, SaysWhatAStampNoticed) {
    // Every offset of the table moved by 7 bytes: QPDF rebuilds it, and the
    // document is written anew.
    std::string damaged = pdfDocument(1);
    // The insertion goes after the first line, so the PDF header stays in front. The seven bytes
    // form a comment line, which leaves the objects themselves intact.
    damaged.insert(damaged.find('\n') + 1, "%%%%%%\n");
    std::string out;
    uint32_t notices = 0;
    ASSERT_EQ(stampBytes(stamp_, damaged, out, &notices), KELVARION_OK) << message();
    // Equality, not a bit test: no other notice may be set.
    EXPECT_EQ(notices, KELVARION_NOTICE_REWRITTEN);
    EXPECT_NE(std::string(kelvarion_context_notice(context_.get())).find("is damaged ("),
              std::string::npos);
    EXPECT_EQ(message(), "");
    // The next call has its own notices: none.
    ASSERT_EQ(stampBytes(stamp_, pdfDocument(1), out, &notices), KELVARION_OK) << message();
    // notices still held the value from the damaged document, so 0 shows that the call wrote it.
    EXPECT_EQ(notices, 0u);
    EXPECT_STREQ(kelvarion_context_notice(context_.get()), "");
}

TEST(StampRequest, InitWritesNoMoreThanTheCallersStruct) {
    // A later caller's larger struct: zeroed to its end and no further.
    struct {
        kelvarion_stamp stamp;
        unsigned char added[8];
        unsigned char canary[16];
    } later;
    // A filler that is neither zero nor a default, so bytes left alone can be told from bytes that
    // were cleared.
    std::memset(&later, 0xAB, sizeof later);
    // Covers the stamp and the added bytes, and stops right where the canary starts.
    const std::size_t size = offsetof(decltype(later), canary);
    ASSERT_EQ(kelvarion_stamp_init_size(&later.stamp, size), KELVARION_OK);
    // The struct records the size the caller passed, not the size the library knows.
    EXPECT_EQ(later.stamp.size, size);
    EXPECT_EQ(later.stamp.seal, nullptr);
    EXPECT_EQ(later.stamp.pages, nullptr);
    EXPECT_EQ(later.stamp.opacity, 1.0);
    EXPECT_EQ(later.stamp.corner, KELVARION_CORNER_BOTTOM_RIGHT);
    for (unsigned char byte : later.added) EXPECT_EQ(byte, 0);
    for (unsigned char byte : later.canary) EXPECT_EQ(byte, 0xAB);
    // No smaller struct is a kelvarion_stamp: nothing written.
    EXPECT_EQ(kelvarion_stamp_init_size(&later.stamp, sizeof(kelvarion_stamp) - 8), KELVARION_ERROR_BAD_ARGUMENT);
    // Still the size from the first call, so the refused one left the field alone.
    EXPECT_EQ(later.stamp.size, size);
    EXPECT_EQ(kelvarion_stamp_init_size(nullptr, sizeof(kelvarion_stamp)), KELVARION_ERROR_BAD_ARGUMENT);
}

}  // namespace
#endif
