// Stamping PDFs that no PDF library would write, through the UTF-8
// interface: page trees of every bad shape, numbers beyond what readers
// take, cross-reference tables that lie. Each is refused with a message, or
// stamped into a file that QPDF reads without a repair and poppler renders
// with the seal on the pages asked for and on no other.
#if KELVARION_STAMP_TESTS
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "kelvarion_seal.h"
#include "support/ink_agreement.h"
#include "support/raw_pdf.h"
#include "support/scratch_directory.h"
#include "support/test_pdfs.h"

namespace {

namespace fs = std::filesystem;
using kelvarion::test::RawPdf;

// Pages 1 to `pages` under node 2, each a page object of its own (3, 4,
// ...) painting the grey square of object 99, unless `kids` lists them.
RawPdf simpleTree(int pages, const std::string& kids = "", const std::string& count = "") {
    // Callers go on adding objects to the result, and give a number again to put another body in
    // its place, as with page 3 or content 99.
    RawPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string list = kids;
    // With no `kids`, two pages give "3 0 R 4 0 R ". A given list is used verbatim and may name
    // objects that the caller adds later; the page objects are still made from `pages`.
    for (int i = 0; kids.empty() && i < pages; ++i) list += std::to_string(3 + i) + " 0 R ";
    // `count` changes the number written and nothing else: simpleTree(2, "", "1") lists two kids
    // under a /Count of 1.
    pdf.add(2, "<< /Type /Pages /Kids [" + list + "] /Count " + (count.empty() ? std::to_string(pages) : count) + " >>");
    for (int i = 0; i < pages; ++i) pdf.add(3 + i, RawPdf::page("2 0 R", 99));
    pdf.add(99, RawPdf::contentStream());
    return pdf;
}

// A chain of `depth` nodes, each with one node below it, the last holding
// the page.
std::string deepTree(int depth) {
    RawPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // With a depth of 2, object 2 holds 3 and object 3 holds 4, which is the page; its parent is 3
    // and its content 5. The root is the one node without a /Parent.
    for (int level = 0; level < depth; ++level) {
        const int number = 2 + level;
        pdf.add(number, "<< /Type /Pages /Kids [" + std::to_string(number + 1) + " 0 R] /Count 1" +
                            (level > 0 ? " /Parent " + std::to_string(number - 1) + " 0 R" : "") + " >>");
    }
    pdf.add(2 + depth, RawPdf::page(std::to_string(1 + depth) + " 0 R", 3 + depth));
    pdf.add(3 + depth, RawPdf::contentStream());
    return pdf.bytes();
}

// Lets unique_ptr release the context through the library's own function, also when a fatal
// assertion ends a test early.
struct ContextDeleter {
    void operator()(kelvarion_context* context) const { kelvarion_context_free(context); }
};
// Output bytes are allocated by the library and have to go back to it, not to delete or free.
struct BytesDeleter {
    void operator()(uint8_t* data) const { kelvarion_bytes_free(data); }
};

// Tests build a document with RawPdf, pass it through stamp, and then either read the refusal from
// message() or look at the output: qpdfCheck judges its structure, redPixels and redCentre what
// poppler draws, and QPDF its objects. The request in stamp_ is the common starting point; a test
// that needs other settings copies it or puts them back afterwards. The context and seal are made
// anew for each test, so no message or flag carries over from one test to another.
class HostilePdf : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the command line tools nothing could be judged, so the test is skipped, not
        // failed. TearDown still runs after a skip, with seal_ null and dir_ empty.
        if (!kelvarion::test::runCommand("pdftoppm -v") || !kelvarion::test::runCommand("qpdf --version")) {
            GTEST_SKIP() << "qpdf and poppler-utils are needed (scripts/install-deps.sh)";
        }
        kelvarion_context* context = nullptr;
        ASSERT_EQ(kelvarion_context_create(&context), KELVARION_OK);
        // Ownership moves to context_ at once, so that a later failed assertion in SetUp does not
        // leak the context.
        context_.reset(context);
        dir_ = kelvarion::test::makeScratchDirectory("kelvarion-hostile");
        // Names and values alternate, and the null pointer ends the list.
        const char* const fields[] = {"name", "北京星河科技有限公司", "code", "1101080123456", nullptr};
        ASSERT_EQ(kelvarion_seal_preset(context_.get(), "company", fields, 0, &seal_), KELVARION_OK);
        // The defaults have to be filled in before the fields below, or they would overwrite them.
        kelvarion_stamp_init(&stamp_);
        stamp_.seal = seal_;
        // Millimetres from the right and bottom edges to the seal's centre. 60 mm is about 170 pt,
        // so on a page 595 pt wide the centre lies near (425, 170), well inside the page.
        stamp_.x = 60;
        stamp_.y = 60;
    }
    void TearDown() override {
        // The seal is freed while its context still exists; context_ goes later, with the fixture.
        kelvarion_seal_free(seal_);
        // dir_ is empty when SetUp stopped before making the directory.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    kelvarion_status stamp(const std::string& input, const char* pages, std::string& out, uint32_t* notices = nullptr) {
        // Working on a copy keeps the caller's `pages` pointer out of the fixture; it has to be
        // valid for this one call only.
        kelvarion_stamp request = stamp_;
        request.pages = pages;
        return stamp(request, input, out, notices);
    }
    kelvarion_status stamp(const kelvarion_stamp& request, const std::string& input, std::string& out,
                           uint32_t* notices = nullptr) {
        uint8_t* data = nullptr;
        size_t size = 0;
        const kelvarion_status status =
            kelvarion_stamp_bytes(context_.get(), &request, reinterpret_cast<const uint8_t*>(input.data()),
                                  input.size(), nullptr, &data, &size, notices);
        // Takes the buffer before it is copied, so it is released even if building the string
        // throws.
        const std::unique_ptr<uint8_t, BytesDeleter> owned(data);
        // `out` is overwritten on failure too: after a refusal it is empty, whatever it held
        // before.
        out = status == KELVARION_OK ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
        return status;
    }
    std::string message() const { return kelvarion_context_message(context_.get()); }

    // How many red pixels poppler draws on each page of `pdf`, and what
    // qpdf --check says of it (empty when it finds nothing to warn about).
    std::vector<int> redPixels(const std::string& pdf, int pages) {
        kelvarion::test::writeFileBytes(dir_ / "out.pdf", pdf);
        std::vector<int> counts;
        // With -singlefile the picture is page.png for every page, so each must be read before the
        // next is drawn. At 20 dpi a pixel is 3.6 pt, and a seal 42 mm across is about 33 pixels
        // wide.
        for (int page = 1; page <= pages; ++page) {
            const std::string base = (dir_ / "page").string();
            const kelvarion::test::CommandRun run = kelvarion::test::runCommand(
                {"pdftoppm", "-png", "-singlefile", "-r", "20", "-f", std::to_string(page), "-l", std::to_string(page),
                 (dir_ / "out.pdf").string(), base});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
            kelvarion::test::RgbaImage image;
            int red = 0;
            if (kelvarion::test::readPng(base + ".png", image)) {
                for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
                    // Needs strong red with weak green. White has both near 255 and the grey
                    // square both near 128, so neither counts.
                    red += image.rgba[i] > 150 && image.rgba[i + 1] < 120 ? 1 : 0;
                }
            }
            counts.push_back(red);
        }
        return counts;
    }
    // The middle of the red poppler draws on page 1 of `pdf` at 20 dpi, in
    // pixels from the top left; (-1, -1) when there is none.
    std::pair<double, double> redCentre(const std::string& pdf) {
        kelvarion::test::writeFileBytes(dir_ / "centre.pdf", pdf);
        const std::string base = (dir_ / "centre").string();
        const kelvarion::test::CommandRun run = kelvarion::test::runCommand(
            {"pdftoppm", "-png", "-singlefile", "-r", "20", "-f", "1", "-l", "1", (dir_ / "centre.pdf").string(), base});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        kelvarion::test::RgbaImage image;
        double sx = 0, sy = 0, n = 0;
        if (kelvarion::test::readPng(base + ".png", image)) {
            for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
                if (image.rgba[i] > 150 && image.rgba[i + 1] < 120) {
                    // Pixels are stored row by row, four bytes each: in a picture 165 wide, byte
                    // 1320 is pixel 330, which is column 0 of row 2.
                    const std::size_t pixel = i / 4;
                    sx += static_cast<double>(pixel % image.width);
                    sy += static_cast<double>(pixel / image.width);
                    ++n;
                }
            }
        }
        // The check on n also avoids dividing by zero on a page without red.
        return n > 0 ? std::make_pair(sx / n, sy / n) : std::make_pair(-1.0, -1.0);
    }
    std::string qpdfCheck(const std::string& pdf) {
        kelvarion::test::writeFileBytes(dir_ / "check.pdf", pdf);
        const kelvarion::test::CommandRun run = kelvarion::test::runCommand({"qpdf", "--check", (dir_ / "check.pdf").string()});
        // Repairs that qpdf can make are reported as warnings, so the output is searched for them
        // besides looking at the exit code. Returning the output lets a failed comparison print
        // what qpdf said.
        return run.exitCode == 0 && run.output.find("WARNING") == std::string::npos ? "" : run.output;
    }

    std::unique_ptr<kelvarion_context, ContextDeleter> context_;
    fs::path dir_;
    // Owned here and freed in TearDown; stamp_ holds the same pointer without owning it.
    kelvarion_seal* seal_ = nullptr;
    kelvarion_stamp stamp_{};
};

TEST_F(HostilePdf, RefusesPageTreesThatReadersWouldTakeApartDifferently) {
    // Node 2 lists node 4, and node 4 lists node 2 again, so a walk without a record of its
    // ancestors would not end.
    RawPdf loop = simpleTree(1, "3 0 R 4 0 R");
    loop.add(4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>");
    // No loop here: node 4 is merely reached twice, and page 3 with it. A repeated node is
    // refused, while a repeated page is accepted within limits, as
    // StampsAPageListedTwiceAtThePlacesAskedOnly shows.
    RawPdf shared = simpleTree(1, "4 0 R 4 0 R", "2");
    shared.add(4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>");
    RawPdf notAPage = simpleTree(1, "3 0 R 5 0 R", "2");
    notAPage.add(5, "[1 2 3]");
    std::string repeats;
    for (int i = 0; i < 100000; ++i) repeats += "3 0 R ";
    // An intermediate node without an object number is refused, unlike a page written into /Kids,
    // which the update puts right.
    RawPdf directNode = simpleTree(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    struct Case {
        const char* label;
        std::string pdf;
        const char* message;
    };
    const Case cases[] = {
        // (About 3 MB: a walk that recursed ran out of stack.)
        {"30,000 levels deep", deepTree(30000), "page tree is nested more than 256 levels deep"},
        {"a node that holds its parent", loop.bytes(), "page tree loops back to object 2 0"},
        {"a node listed twice", shared.bytes(), "page tree lists the node object 4 0 twice"},
        {"a kid that is no page", notAPage.bytes(), "lists object 5 0, which is no page but an array"},
        {"a page listed 100,000 times", simpleTree(1, repeats, "100000").bytes(),
         "lists page objects that it lists already more than 1000 times"},
        {"a node written into /Kids", directNode.bytes(), "has a node written directly into a /Kids array"},
        {"no page tree", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n", "has no page tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = "untouched";
        EXPECT_EQ(stamp(c.pdf, "1", out), KELVARION_ERROR_BAD_DOCUMENT);
        // rfind with position 0 matches only at the start, so the message must open with the
        // argument it blames.
        EXPECT_EQ(message().rfind("input: the document", 0), 0u) << message();
        EXPECT_NE(message().find(c.message), std::string::npos) << message();
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(HostilePdf, RefusesNumbersBeyondWhatReadersTake) {
    // 1e308 is still finite as a double, whose largest value is about 1.8e308, while the 1 with
    // 400 zeros below overflows to infinity. Both kinds must be refused. The fraction added to
    // each makes it a real in PDF syntax and not an integer.
    const std::string huge = "1" + std::string(308, '0');  // 1e308, as PDF writes numbers
    struct Case {
        const char* label;
        std::string page;
        const char* message;
    };
    const Case cases[] = {
        {"a MediaBox of 1e308", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + huge + ".5 842] >>",
         "page 1 has a MediaBox with a number, beyond the numbers PDF readers take"},
        {"a MediaBox of infinity", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1" + std::string(400, '0') + ".0 842] >>",
         "page 1 has a MediaBox with a number"},
        {"a CropBox of 1e308", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /CropBox [-" + huge + ".5 0 595 842] >>",
         "page 1 has a CropBox with a number"},
        {"a user unit of 1e9", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /UserUnit 1000000000 >>",
         "page 1 has a /UserUnit of 1e+09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawPdf pdf = simpleTree(1);
        // Takes the place of the page that simpleTree made, leaving the tree around it sound, so
        // that the number is the one thing to refuse.
        pdf.add(3, c.page);
        std::string out;
        EXPECT_EQ(stamp(pdf.bytes(), "1", out), KELVARION_ERROR_BAD_DOCUMENT) << message();
        EXPECT_NE(message().find(c.message), std::string::npos) << message();
    }
}

TEST_F(HostilePdf, StampsAPageListedTwiceAtThePlacesAskedOnly) {
    // Page object 3 first and last: each place is a page of its own.
    const std::string input = simpleTree(2, "3 0 R 4 0 R 3 0 R", "3").bytes();
    struct Case {
        const char* pages;
        std::vector<bool> stamped;
    };
    const Case cases[] = {
        {"1", {true, false, false}},
        {"3", {false, false, true}},
        {"1,3", {true, false, true}},
        {"all", {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        std::string out;
        ASSERT_EQ(stamp(input, c.pages, out), KELVARION_OK) << message();
        EXPECT_EQ(out.compare(0, input.size(), input), 0);  // an update of the input
        EXPECT_EQ(qpdfCheck(out), "");
        const std::vector<int> red = redPixels(out, 3);
        for (std::size_t page = 0; page < 3; ++page) {
            // Compares both ways: a page asked for needs more than 50 red pixels, and another must
            // not reach that.
            EXPECT_EQ(red[page] > 50, c.stamped[page]) << "page " << page + 1 << ": " << red[page];
        }
        // Three page objects, once each.
        QPDF pdf;
        pdf.processMemoryFile("out", out.data(), out.size());
        std::set<QPDFObjGen> objects;
        // Three different object numbers mean that the repeated place got a page object of its own
        // in the file.
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) objects.insert(page.getObjectHandle().getObjGen());
        EXPECT_EQ(objects.size(), 3u);
        // Asked after the pages are walked, because that is when QPDF looks at the page tree and
        // would warn of a repeat.
        EXPECT_FALSE(pdf.anyWarnings());
    }
}

TEST_F(HostilePdf, PutsRightInTheUpdateWhatReadersRepairDifferently) {
    // A page written into /Kids (poppler refuses it, QPDF makes it an
    // object); a root that counts one page of two (readers that go by the
    // counts see one); a tree 200 levels deep, within what is taken; pages
    // whose /Parent is another node, whose box they would inherit.
    RawPdf direct = simpleTree(2, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 99 0 R >> ") +
                                      "4 0 R");
    // Node 2 lists the pages, yet they name node 5 as parent, and they have no MediaBox of their
    // own. Inherited from 2 the page is 595 by 842 pt, from 5 it is 100 by 100, where a centre 170
    // pt from the right edge would fall outside.
    RawPdf elsewhere = simpleTree(2);
    elsewhere.add(3, "<< /Type /Page /Parent 5 0 R /Contents 99 0 R >>");
    elsewhere.add(4, "<< /Type /Page /Parent 5 0 R /Contents 99 0 R >>");
    elsewhere.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 595 842] >>");
    elsewhere.add(5, "<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 100 100] >>");
    struct Case {
        const char* label;
        std::string pdf;
        int pages;
    };
    const Case cases[] = {
        {"a page written into /Kids", direct.bytes(), 2},
        {"a root counting one page of two", simpleTree(2, "", "1").bytes(), 2},
        {"200 levels deep", deepTree(200), 1},
        {"pages whose /Parent is another node", elsewhere.bytes(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out;
        ASSERT_EQ(stamp(c.pdf, "all", out), KELVARION_OK) << message();
        // The input's bytes come first and unchanged: the tree is corrected by objects appended
        // after them.
        EXPECT_EQ(out.compare(0, c.pdf.size(), c.pdf), 0);
        EXPECT_EQ(qpdfCheck(out), "");
        kelvarion::test::writeFileBytes(dir_ / "info.pdf", out);
        const kelvarion::test::CommandRun info = kelvarion::test::runCommand({"pdfinfo", (dir_ / "info.pdf").string()});
        const std::size_t pages = info.output.find("Pages:");
        ASSERT_NE(pages, std::string::npos) << info.output;
        // "Pages:" has 6 characters, and atoi skips the spaces that follow it.
        EXPECT_EQ(std::atoi(info.output.c_str() + pages + 6), c.pages) << info.output;
        EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
        // Every page with the whole seal, where it was asked.
        for (const int red : redPixels(out, c.pages)) EXPECT_GT(red, 50);
    }
}

TEST_F(HostilePdf, WritesADocumentAnewWhoseCrossReferenceReadersMustRepair) {
    RawPdf pdf = simpleTree(2);
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string wrongStart = pdf.bytes();
    // "startxref\n" has 10 characters, so this replaces the first digit of the offset, as in 612
    // becoming 912. The length stays the same and the table itself is still correct.
    wrongStart.replace(wrongStart.rfind("startxref\n") + 10, 1, "9");
    RawPdf longStream = simpleTree(2);
    const std::string square = "0.5 g 150 150 60 60 re f";
    // The length is 5 below the largest signed 64-bit number, so adding it to an offset above 5
    // overflows. Here the stream is at fault and not the cross-reference table, hence the
    // different outcome at the end of the test.
    longStream.add(99, "<< /Length 9223372036854775802 >>\nstream\n" + square + "\nendstream");
    // Each pair names an object and an error in its recorded offset. The objects themselves are
    // intact, so a reader can find them again by scanning, and the result is written anew instead
    // of being appended to a table that cannot be relied on.
    const Case cases[] = {
        // QPDF finds it only when it reads object 4, as the stamp would not.
        {"a stale entry of a page", pdf.bytes({{4, 5}})},
        {"a stale entry of a content stream", pdf.bytes({{99, -3}})},
        {"every offset wrong", pdf.bytes({{1, 7}, {2, 7}, {3, 7}, {4, 7}, {99, 7}})},
        {"startxref pointing elsewhere", wrongStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out;
        uint32_t notices = 0;
        ASSERT_EQ(stamp(c.bytes, "2", out, &notices), KELVARION_OK) << message();
        // Equality, not a bit test: the rewrite has to be the one notice given.
        EXPECT_EQ(notices, KELVARION_NOTICE_REWRITTEN);
        EXPECT_NE(std::string(kelvarion_context_notice(context_.get())).find("is damaged ("), std::string::npos);
        EXPECT_EQ(qpdfCheck(out), "");
        const std::vector<int> red = redPixels(out, 2);
        // Exactly none, since only page 2 was asked for; a lenient limit could hide a trace of the
        // seal on page 1.
        EXPECT_EQ(red[0], 0);
        EXPECT_GT(red[1], 50);
        QPDF stamped;
        stamped.processMemoryFile("out", out.data(), out.size());
        // The index counts from 0, so this is page 2.
        QPDFPageObjectHelper page(stamped.getAllPages().at(1));
        std::string content;
        // Stamping may leave the content in several streams, so they are joined in order before
        // the search. Finding the square's operators shows that the page's own drawing outlived
        // the rewrite.
        for (QPDFObjectHandle& stream : page.getPageContents()) {
            const std::shared_ptr<Buffer> data = stream.getStreamData();
            content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        EXPECT_NE(content.find("150 150 60 60 re f"), std::string::npos);
    }
    // A stamped page whose content QPDF reads only by recovering its length
    // (one past any offset) is refused as damaged.
    std::string out;
    // Unlike the cases above, this one is not repaired, because the content of the stamped page
    // itself would have to be guessed.
    EXPECT_EQ(stamp(longStream.bytes(), "2", out), KELVARION_ERROR_BAD_DOCUMENT);
    EXPECT_NE(message().find("is damaged: the content of page 2 cannot be read as it is"), std::string::npos) << message();
}

TEST_F(HostilePdf, StampsFromThePagesOwnStateWhateverItsContentLeavesOpen) {
    std::string plain;
    ASSERT_EQ(stamp(simpleTree(1).bytes(), "1", plain), KELVARION_OK) << message();
    // Where the seal lands on a page whose content leaves the graphics state as it was; the cases
    // below have to match it.
    const std::pair<double, double> expected = redCentre(plain);
    // redCentre gives -1 when it finds no red, and two missing seals would otherwise agree with
    // each other.
    ASSERT_GT(expected.first, 0);
    struct Case {
        const char* label;
        std::string content;  // page 1's, as one stream or (with | between) several
    };
    // Each content would move or scale the seal if its matrix leaked. In the last, QQQQ is the
    // data of a 4 by 1 picture with 8 bits a pixel; taken for four restores, it would hide that
    // the first q is still open when the final cm shifts everything by 80 pt.
    const Case cases[] = {
        {"a q left open after a top-level cm", "1 0 0 1 100 100 cm q 0.5 g 10 10 20 20 re f"},
        {"saves left open, scaled", "q 2 0 0 2 0 0 cm q 0.5 0 0 0.5 40 40 cm 0.5 g 0 0 20 20 re f"},
        {"restores it never saved", "Q Q 3 0 0 3 0 0 cm 0.5 g 10 10 20 20 re f"},
        {"a save in one stream, its matrix in the next", "q|1 0 0 1 120 0 cm 0.5 g 0 0 20 20 re f"},
        {"an inline image whose data reads Q", "q BI /W 4 /H 1 /BPC 8 /CS /G ID QQQQ EI 1 0 0 1 80 80 cm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawPdf pdf = simpleTree(1);
        const std::size_t bar = c.content.find('|');
        if (bar == std::string::npos) {
            pdf.add(99, RawPdf::contentStream(c.content));
        } else {
            // The streams of a /Contents array run as one, in order: the q in object 99 is still
            // open when object 98 applies its matrix, so neither stream can be balanced alone.
            pdf.add(3, RawPdf::page("2 0 R", 0, " /Contents [99 0 R 98 0 R]"));
            pdf.add(99, RawPdf::contentStream(c.content.substr(0, bar)));
            pdf.add(98, RawPdf::contentStream(c.content.substr(bar + 1)));
        }
        std::string out;
        ASSERT_EQ(stamp(pdf.bytes(), "1", out), KELVARION_OK) << message();
        EXPECT_EQ(qpdfCheck(out), "");
        const std::pair<double, double> centre = redCentre(out);
        // One pixel is 3.6 pt. A leaked shift of 100 pt would move the centre by 100 / 72 * 20,
        // about 28 pixels, far beyond the tolerance.
        EXPECT_NEAR(centre.first, expected.first, 1.0);
        EXPECT_NEAR(centre.second, expected.second, 1.0);
    }
}

TEST_F(HostilePdf, RaisesTheVersionOfADocumentOlderThanTransparency) {
    struct Case {
        const char* header;
        const char* catalogVersion;  // what the stamped catalog says, "" for nothing
    };
    // Transparency came with PDF 1.4, so older documents are raised to it and the others keep what
    // they declare. The header lies in bytes that the update leaves alone, so the new version goes
    // into the catalog.
    const Case cases[] = {{"%PDF-1.3", "/1.4"}, {"%PDF-1.2", "/1.4"}, {"%PDF-1.4", ""}, {"%PDF-1.7", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::string input = simpleTree(1).bytes();
        // Both headers are 8 bytes long, so no offset in the cross-reference table moves.
        input.replace(0, 8, c.header);
        std::string out;
        ASSERT_EQ(stamp(input, "1", out), KELVARION_OK) << message();
        EXPECT_EQ(out.compare(0, input.size(), input), 0);
        EXPECT_EQ(qpdfCheck(out), "");
        QPDF pdf;
        pdf.processMemoryFile("out", out.data(), out.size());
        QPDFObjectHandle version = pdf.getRoot().getKey("/Version");
        // QPDF gives a null object for an absent key, which is no name and so compares as "".
        EXPECT_EQ(version.isName() ? version.getName() : std::string(), c.catalogVersion);
    }
}

TEST_F(HostilePdf, RefusesASealMostlyOffThePage) {
    // The company seal is 42 mm across: centred 5 and 8 mm from the
    // bottom-right corner's edges, 43% of its box is on the page, most of the
    // rest off the side nearer its centre; 10 and 10 mm leave 55%. Across
    // pages, only the slice at the edge counts.
    struct Case {
        double x, y;
        int across;
        const char* field;  // "" for a stamp that is taken
    };
    // With 21 mm on each side of the centre, {5, 8} shows 26 by 29 of 42 by 42 mm, or 43%, and the
    // smaller distance decides which field is named. {2, 60} shows 23 mm of the width at full
    // height, 55%, and is taken. Across pages x is 0 and still accepted, and at 30 mm up the full
    // height fits.
    const Case cases[] = {
        {5, 8, 0, "x: "}, {8, 5, 0, "y: "}, {10, 10, 0, ""}, {2, 60, 0, ""}, {0, 30, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + (c.across ? " across" : ""));
        kelvarion_stamp request = stamp_;
        request.x = c.x;
        request.y = c.y;
        request.across = c.across;
        // A seal across pages needs more than one page to be cut over.
        request.pages = c.across ? "1-2" : "1";
        std::string out;
        const kelvarion_status status = stamp(request, simpleTree(2).bytes(), out);
        if (*c.field == '\0') {
            EXPECT_EQ(status, KELVARION_OK) << message();
            continue;
        }
        EXPECT_EQ(status, KELVARION_ERROR_BAD_ARGUMENT);
        EXPECT_EQ(message().rfind(c.field, 0), 0u) << message();
        EXPECT_NE(message().find("lies mostly off page 1"), std::string::npos) << message();
        EXPECT_NE(message().find("move it inwards"), std::string::npos) << message();
    }
}

// A page whose form field (or other annotation) lies where the seal goes,
// its appearance a white box that hides what is under it.
RawPdf annotatedPage(const std::string& annotation) {
    // Objects 10 to 12 are added around the one page: the annotation under test, its appearance,
    // and a parent field.
    RawPdf pdf = simpleTree(1);
    pdf.add(3, RawPdf::page("2 0 R", 99, " /Annots [10 0 R]"));
    pdf.add(10, annotation);
    // The box of 120 by 100 matches a /Rect such as [380 120 500 220], so it is drawn unscaled.
    // The length of 21 is the 20 characters of the drawing and the newline before endstream.
    pdf.add(11, "<< /Type /XObject /Subtype /Form /BBox [0 0 120 100] /Length 21 >>\nstream\n1 g 0 0 120 100 re f\nendstream");
    // Gives the widget the first half of its full name: "contract" and "buyer" are joined with a
    // dot in the refusal.
    pdf.add(12, "<< /T (contract) /Kids [10 0 R] >>");
    return pdf;
}

TEST_F(HostilePdf, RefusesASealUnderAnAnnotationOrPutsItAbove) {
    // The seal's box is about 365 to 485 by 110 to 230 pt.
    const std::string widget = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (buyer) /Parent 12 0 R /Rect [380 120 500 220] "
                               "/AP << /N 11 0 R >> >>";
    struct Case {
        const char* label;
        std::string annotation;
        const char* refusal;  // what the refusal names, or "" for a stamp taken as page content
    };
    // The first two rectangles overlap the seal's box; the square does so from 365 to 400 across
    // and 110 to 200 up. The others are taken as page content for three separate reasons: no
    // overlap, the hidden flag (/F 2), and no appearance that could cover anything.
    const Case cases[] = {
        {"a text field", widget, "the form field \"contract.buyer\" on page 1"},
        {"a square with an appearance",
         "<< /Type /Annot /Subtype /Square /Rect [300 100 400 200] /AP << /N 11 0 R >> >>",
         "the Square annotation (object 10) on page 1"},
        {"a field elsewhere", "<< /Type /Annot /Subtype /Widget /T (x) /Rect [10 700 100 800] /AP << /N 11 0 R >> >>", ""},
        {"a hidden field", "<< /Type /Annot /Subtype /Widget /T (x) /F 2 /Rect [380 120 500 220] /AP << /N 11 0 R >> >>", ""},
        {"a note without an appearance", "<< /Type /Annot /Subtype /Text /Rect [380 120 400 140] >>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string input = annotatedPage(c.annotation).bytes();
        std::string out;
        if (*c.refusal != '\0') {
            EXPECT_EQ(stamp(input, "1", out), KELVARION_ERROR_BAD_ARGUMENT);
            EXPECT_EQ(message().rfind("x: the seal would lie under ", 0), 0u) << message();
            EXPECT_NE(message().find(c.refusal), std::string::npos) << message();
            EXPECT_NE(message().find("stamp it over annotations"), std::string::npos) << message();
            EXPECT_TRUE(out.empty());
        }
        // Over annotations: above them as a stamp annotation (where one
        // covers it), shown by poppler and pdftoppm.
        stamp_.flags = KELVARION_STAMP_OVER_ANNOTATIONS;
        ASSERT_EQ(stamp(input, "1", out), KELVARION_OK) << message();
        // The flag was set on the shared request, so it is cleared here for the next case to begin
        // with the refusal again.
        stamp_.flags = 0;
        EXPECT_EQ(out.compare(0, input.size(), input), 0);
        EXPECT_EQ(qpdfCheck(out), "");
        EXPECT_GT(redPixels(out, 1)[0], 50);
        QPDF pdf;
        pdf.processMemoryFile("out", out.data(), out.size());
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        QPDFObjectHandle annotations = page.getKey("/Annots");
        ASSERT_TRUE(annotations.isArray());
        // Annotations are drawn in the order of the array, so one that has to lie above the others
        // must come last.
        QPDFObjectHandle last = annotations.getArrayItem(annotations.getArrayNItems() - 1);
        // A stamp annotation is expected just where the plain request was refused. Elsewhere the
        // seal stays in the page content even with the flag set, and the last entry is the
        // original annotation.
        EXPECT_EQ(last.getKey("/Subtype").isName() && last.getKey("/Subtype").getName() == "/Stamp", *c.refusal != '\0');
    }
}

TEST_F(HostilePdf, RefusesASealThatDoesNotShowWhereItLies) {
    // Multiplied ink cannot darken black: over a black picture a seal does
    // not show, and the stamp fails naming the page; over a quarter of
    // black, or over light grey, it shows.
    struct Case {
        const char* label;
        std::string content;
        bool shows;
    };
    // The black square runs from 300 to 550 across and 50 to 300 up, which covers the whole seal
    // box. In the second case white is painted over it up to 455, leaving black under 455 to 485:
    // 30 of the seal's 120 pt, a quarter.
    const Case cases[] = {
        {"over black", "0 g 300 50 250 250 re f", false},
        {"over a quarter black", "0 g 300 50 250 250 re f 1 g 300 50 155 250 re f", true},
        {"over light grey", "0.9 g 300 50 250 250 re f", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawPdf pdf = simpleTree(1);
        pdf.add(99, RawPdf::contentStream(c.content));
        std::string out;
        if (c.shows) {
            EXPECT_EQ(stamp(pdf.bytes(), "1", out), KELVARION_OK) << message();
            continue;
        }
        EXPECT_EQ(stamp(pdf.bytes(), "1", out), KELVARION_ERROR_BAD_ARGUMENT);
        // The refusal names the page and comes from how the result looks when rendered, since the
        // position itself is valid.
        EXPECT_EQ(message().rfind("x: the seal does not show on page 1 of the document as readers render it", 0), 0u)
            << message();
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(HostilePdf, ChoosesPagesFromTheEndAndByParity) {
    const std::string input = simpleTree(4).bytes();
    struct Case {
        const char* pages;
        std::vector<bool> stamped;  // or empty: refused, naming `refusal`
        const char* refusal;
    };
    // Negative numbers count from the end, so -2 of 4 pages is page 3, and "last" works as either
    // end of a range. "last-2" therefore reads as 4 to 2, not as two before the last, and is
    // refused as running backwards.
    const Case cases[] = {
        {"last", {false, false, false, true}, ""},
        {"-2", {false, false, true, false}, ""},
        {"1,-1", {true, false, false, true}, ""},
        {"2-last", {false, true, true, true}, ""},
        {"odd", {true, false, true, false}, ""},
        {"even", {false, true, false, true}, ""},
        {"-5", {}, "page -5 is out of range (the document has 4 pages)"},
        {"last-2", {}, "\"last-2\" runs backwards"},
        {"--1", {}, "\"--1\" is not a page or a range of pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        std::string out;
        // An empty list marks a selection that must be refused as a whole, with no page stamped.
        if (c.stamped.empty()) {
            EXPECT_EQ(stamp(input, c.pages, out), KELVARION_ERROR_BAD_ARGUMENT);
            EXPECT_NE(message().find(c.refusal), std::string::npos) << message();
            continue;
        }
        ASSERT_EQ(stamp(input, c.pages, out), KELVARION_OK) << message();
        const std::vector<int> red = redPixels(out, 4);
        for (std::size_t page = 0; page < 4; ++page) EXPECT_EQ(red[page] > 50, c.stamped[page]) << "page " << page + 1;
    }
}

TEST_F(HostilePdf, CutsACrossPageSealFromItsInkAsItIsTurned) {
    // Ten slices of a round seal: cut from its turned box, the first and
    // last of a seal turned 45 degrees were empty.
    const std::string input = simpleTree(10).bytes();
    // Turned by 45 degrees, the box of a 42 mm seal is about 59.4 mm wide while round ink still
    // spans 42. That leaves 8.7 mm empty on each side, more than a slice of 5.9 mm, so slices have
    // to be measured from the ink.
    for (const double rotation : {0.0, 45.0, -120.0}) {
        SCOPED_TRACE(rotation);
        kelvarion_stamp request = stamp_;
        request.across = 1;
        request.pages = "all";
        request.rotation = rotation;
        std::string out;
        ASSERT_EQ(stamp(request, input, out), KELVARION_OK) << message();
        const std::vector<int> red = redPixels(out, 10);
        // Any red will do here: a tenth of 42 mm is about 3 pixels wide at 20 dpi, and the outer
        // slices of a circle are short as well, so the limit of 50 used for whole seals would be
        // too high.
        for (std::size_t page = 0; page < 10; ++page) EXPECT_GT(red[page], 0) << "page " << page + 1;
    }
    // More than 20 slices are slivers: refused with the width they would have.
    kelvarion_stamp request = stamp_;
    request.across = 1;
    // One page more than the limit of 20, so the refusal is tested right at its edge.
    request.pages = "1-21";
    std::string out;
    EXPECT_EQ(stamp(request, simpleTree(21).bytes(), out), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(message().rfind("pages: a cross-page seal is cut into at most 20 slices: over 21 pages each slice of the ", 0),
              0u)
        << message();
    EXPECT_NE(message().find(" mm wide"), std::string::npos) << message();
}

}  // namespace
#endif
