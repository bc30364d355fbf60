// End-to-end tests of `kelvarion render -o *.svg/*.pdf` and `kelvarion
// stamp`: the program runs as a child process on PDFs and images the tests
// make (PDFs with QPDF), and what it writes is checked with qpdf, poppler
// (pdftoppm, pdftotext) and librsvg (rsvg-convert).
#if KELVARION_STAMP_TESTS
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ink_agreement.h"

// POSIX leaves it to the program to declare this. run() copies it to build the child's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string, not an error. A check that two
// files are equal could then pass on two empty strings, which is why the tests assert the exit
// code or search for content as well.
std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The temporary stream is flushed and closed at the end of the
// statement, so a child process started next sees the whole file. Zero bytes in the string are
// written too, which the image tests depend on.
void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The outcome of one run of the command. The exit code stays -1 when the program could not be
// started, a value no exited child can give, so a test expecting 0, 1 or 2 fails in that case as
// well.
struct ToolResult {
    int exitCode = -1;
    std::string err;
};

// A page of a test document: its MediaBox size (points), rotation, crop box
// and user unit; its text at (72, 700) and a grey box at (150, 150).
struct PageSpec {
    double width = 595, height = 842;
    int rotate = 0;
    std::vector<double> crop;  // empty: none
    double userUnit = 0;       // 0: none
    std::string text = "Contract page";
    bool box = true;
};

// The tests fill this by position, as in PdfOptions{false, true, false} for an encrypted file. A
// field added or moved here silently changes what those initialisers mean, so new ones belong at
// the end.
struct PdfOptions {
    bool objectStreams = false;  // cross-reference streams
    bool encrypted = false;
    bool update = false;          // an incremental update already on it
};

// Builds an array of reals rounded to two decimals, so a box coordinate finer than 0.01 point is
// lost.
QPDFObjectHandle numbers(std::initializer_list<double> values) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (double v : values) array.appendItem(QPDFObjectHandle::newReal(v, 2));
    return array;
}

// `before`: bytes put ahead of the header, which the file's offsets do not count.
void makePdf(const fs::path& path, const std::vector<PageSpec>& pages, const PdfOptions& options = {},
             const std::string& before = "") {
    QPDF pdf;
    pdf.emptyPDF();
    // An indirect object, so the pages refer to one shared font instead of holding a copy of it.
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper document(pdf);
    for (const PageSpec& spec : pages) {
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
        page.replaceKey("/MediaBox", numbers({0, 0, spec.width, spec.height}));
        if (!spec.crop.empty()) page.replaceKey("/CropBox", numbers({spec.crop[0], spec.crop[1], spec.crop[2], spec.crop[3]}));
        if (spec.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.rotate));
        if (spec.userUnit != 0) page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(spec.userUnit, 2));
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
        resources.getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Resources", resources);
        // The text goes into a PDF literal string as it is, with no escaping, so a spec's text
        // must not hold a backslash or an unbalanced parenthesis. An empty text still gives a
        // valid content stream that draws nothing.
        std::string content = "BT /F1 24 Tf 72 700 Td (" + spec.text + ") Tj ET";
        if (spec.box) content += " 0.5 g 150 150 60 60 re f";
        page.replaceKey("/Contents", pdf.newStream(content));
        // The false asks for the page to be put at the end, so the document's pages follow the
        // order of the specs.
        document.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    // Gives the file an /ID that does not change from run to run. The trailer then has the entry
    // that the test with a damaged /ID looks for and edits.
    writer.setStaticID(true);
    // Objects packed into object streams can be found only through a cross-reference stream, so
    // this one mode gives both.
    if (options.objectStreams) writer.setObjectStreamMode(qpdf_o_generate);
    if (options.encrypted) {
        // The user password is not empty, so the file cannot be opened without being given one.
        writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    }
    writer.write();
    if (options.update) {
        // An incremental update of its own: a new /Info.
        std::string bytes = readBytes(path);
        // Searching from the end finds the newest section of the file. The 9 skipped on the next
        // line is the length of the word itself, and atoll then passes over the line break and
        // reads the digits. That offset becomes /Prev, which chains the new table to the old one.
        const std::size_t at = bytes.rfind("startxref");
        const std::string previous = std::to_string(std::atoll(bytes.c_str() + at + 9));
        QPDF read;
        read.processFile(path.c_str());
        // One more than the object count QPDF reports, so the new object takes a number not yet in
        // use. /Size below is one higher again, because it has to exceed the highest object
        // number.
        const int next = static_cast<int>(read.getObjectCount()) + 1;
        // The new object starts where the old file ends. Offsets are taken from the length of
        // `bytes` just before each part is appended, so these statements must stay in this order.
        const std::size_t offset = bytes.size();
        bytes += std::to_string(next) + " 0 obj\n<< /Title (First update) >>\nendobj\n";
        const std::size_t xref = bytes.size();
        char entry[32];
        // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
        // letter n, and a two-byte line end, here a space and a newline. Readers find entries by
        // multiplying, so dropping that last space would break the table.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        bytes += "xref\n" + std::to_string(next) + " 1\n" + entry + "trailer\n<< /Size " + std::to_string(next + 1) +
                 " /Root " + read.getTrailer().getKey("/Root").unparse() + " /Info " + std::to_string(next) +
                 " 0 R /Prev " + previous + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        writeBytes(path, bytes);
    }
    // Done last, after the update has been added, so that the offsets in both tables still count
    // from the header and not from the start of the file.
    if (!before.empty()) writeBytes(path, before + readBytes(path));
}

// The raw bytes of every content stream of each page.
std::vector<std::vector<std::string>> contentStreams(const fs::path& path) {
    // The result is indexed by page and then by stream, both from zero, so [0][2] is the third
    // stream of page 1. The data is taken before any filter is undone: equal strings mean the
    // stored bytes are the same, not just that they decode alike.
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<std::vector<std::string>> result;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::vector<std::string> streams;
        for (QPDFObjectHandle& stream : page.getPageContents()) {
            const auto data = stream.getRawStreamData();
            streams.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        result.push_back(streams);
    }
    return result;
}

// The bounding box of the matching pixels, with right and bottom inclusive. The starting values
// are chosen so that the first match replaces all four. With no match they mean nothing, so check
// `count` before using the box or its centre.
struct Found {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    // Adds 1 because `right` is the index of the last pixel and not the edge after it: pixels 10
    // to 19 cover 10 to 20, and (10 + 19 + 1) / 2 gives 15. That makes the result comparable with
    // a position worked out from a length.
    double centreX() const { return (left + right + 1) / 2.0; }
    double centreY() const { return (top + bottom + 1) / 2.0; }
};

// Takes solid red and red at half strength on white, such as (255, 128, 128), where the difference
// is 127. Greys fail because their red and green are equal. The palest edge pixels, such as (255,
// 160, 160), fail too, so a box found this way can be slightly smaller than the drawn shape. Red
// multiplied onto mid grey has a red value near 128 and is not counted either. Alpha is ignored.
bool isRed(const uint8_t* p) { return p[0] > 150 && p[1] < 150 && p[2] < 150 && p[0] - p[1] > 60; }

// Rows count from the top of the image, while PDF coordinates count from the bottom of the page,
// so the tests convert before they compare.
Found findRed(const kelvarion::test::RgbaImage& image) {
    Found f;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (!isRed(&image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4])) continue;
            ++f.count;
            f.left = std::min(f.left, x);
            f.right = std::max(f.right, x);
            f.top = std::min(f.top, y);
            f.bottom = std::max(f.bottom, y);
        }
    }
    return f;
}

class StampCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs, with dir_ empty.
        if (std::string(KELVARION_TOOL_PATH).empty()) GTEST_SKIP() << "the kelvarion command is not built";
        if (!kelvarion::test::runCommand("pdftoppm -v") || !kelvarion::test::runCommand("qpdf --version") ||
            !kelvarion::test::runCommand("rsvg-convert --version")) {
            GTEST_SKIP() << "qpdf, poppler-utils and librsvg2-bin are needed (scripts/install-deps.sh)";
        }
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal. Every test gets a fresh directory and can use the same file
        // names as the others.
        char pattern[] = "/tmp/kelvarion-stamp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // run() points XDG_DATA_HOME here, which keeps the command away from the user's own data.
        // Being a directory, it is not counted by the test that counts leftover files.
        fs::create_directory(dir_ / "data");
    }
    void TearDown() override {
        // dir_ is empty when SetUp skipped or failed before the directory was made, and then there
        // is nothing to delete.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Starts the program directly, without a shell, so arguments need no quoting. It waits for the
    // child to end and then reads back its stderr. Standard input and output are /dev/null, so a
    // command that tried to read would see end of file instead of hanging the test.
    ToolResult run(const std::vector<std::string>& args, const std::string& program = KELVARION_TOOL_PATH) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            // The inherited setting is left out and the test's own is added after the loop. With
            // both present, which one the child used would depend on its lookup. 14 is the length
            // of the name with its equals sign.
            if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.emplace_back(*e);
        }
        env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The pointers refer to characters owned by `env`, so they are taken only once that vector
        // is complete: a later push_back could move the strings and leave them dangling. Both
        // pointer lists need the closing null.
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const fs::path err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Truncated on each run, so the text read back belongs to this run alone. The file stays
        // in dir_ afterwards, and the test that counts files includes it.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child works in the test's directory, which is why tests may pass bare names such as
        // "strokes.json" or "out.pdf". A change of directory in the test process itself would
        // affect everything else running in it.
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        pid_t pid = 0;
        ToolResult result;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error number instead of setting errno. This check does not stop
        // the test, so the early return that follows is needed to avoid waiting for a child that
        // does not exist.
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return result;
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal is reported the way a shell does it, as 128 plus the signal:
        // a segmentation fault, signal 11, gives 139. It therefore cannot be mistaken for the exit
        // codes 1 and 2 that the tests expect for refusals.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.err = readBytes(err);
        return result;
    }

    // Page `page` of a PDF rendered by poppler at `dpi`.
    kelvarion::test::RgbaImage render(const fs::path& pdf, int page, int dpi = 300) {
        const std::string base = (dir_ / ("page" + std::to_string(page))).string();
        // The crop box, as a viewer shows the page.
        EXPECT_TRUE(kelvarion::test::runCommand("pdftoppm -png -cropbox -singlefile -r " + std::to_string(dpi) + " -f " +
                                                std::to_string(page) + " -l " + std::to_string(page) + " '" +
                                                pdf.string() + "' '" + base + "'"));
        kelvarion::test::RgbaImage image;
        EXPECT_TRUE(kelvarion::test::readPng(base + ".png", image));
        return image;
    }

    // The company seal drawn by the command as a PNG at 300 dpi: its ink.
    kelvarion::test::InkImage companySeal(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"render", "--preset", "company", "--sample", "-o", path("seal.png").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args).exitCode, 0);
        kelvarion::test::RgbaImage png;
        EXPECT_TRUE(kelvarion::test::readPng(path("seal.png").string(), png));
        return kelvarion::test::inkFromAlpha(png);
    }

    fs::path dir_;
};

// About 11.811, so 80 mm is 944.9 pixels. It fits only pages rendered at render()'s default of 300
// dpi.
constexpr double kPixelsPerMm = 300 / 25.4;

TEST_F(StampCommand, VectorRenderingsOfThePresetsAgreeWithTheirImages) {
    for (const char* preset : {"company", "contract", "finance", "invoice", "foreign-invested", "one-line",
                               "personal-name"}) {
        const std::vector<std::string> seal{"--preset", preset, "--sample"};
        auto args = [&](const std::string& output) {
            std::vector<std::string> a{"render"};
            a.insert(a.end(), seal.begin(), seal.end());
            a.push_back("-o");
            a.push_back(path(output).string());
            return a;
        };
        ASSERT_EQ(run(args("seal.png")).exitCode, 0) << preset;
        ASSERT_EQ(run(args("seal.svg")).exitCode, 0) << preset;
        ASSERT_EQ(run(args("seal.pdf")).exitCode, 0) << preset;
        kelvarion::test::RgbaImage png, svg, pdf;
        ASSERT_TRUE(kelvarion::test::readPng(path("seal.png").string(), png));
        const kelvarion::test::InkImage expected = kelvarion::test::inkFromAlpha(png);
        // The SVG and the PDF are both rasterised to the PNG's exact pixel size, because the
        // comparison goes pixel by pixel.
        ASSERT_TRUE(kelvarion::test::rasteriseSvg(path("seal.svg").string(), path("svg.png").string(), png.width, png.height));
        // The output is named without an extension here and read back below as pdf.png.
        ASSERT_TRUE(kelvarion::test::rasterisePdf(path("seal.pdf").string(), path("pdf").string(), png.width, png.height));
        ASSERT_TRUE(kelvarion::test::readPng(path("svg.png").string(), svg));
        ASSERT_TRUE(kelvarion::test::readPng(path("pdf.png").string(), pdf));
        // The presets' colours: the PNG's own pixels say which.
        const uint32_t colour = png.rgba[0] | (png.rgba[1] << 8) | (png.rgba[2] << 16);
        // The SVG's raster keeps its transparency, so its ink comes from alpha. The PDF is drawn
        // on white paper, so its ink has to be worked out from how far each pixel has moved from
        // white towards the colour.
        const double svgPercent = kelvarion::test::compareInk(expected, kelvarion::test::inkFromAlpha(svg)).percent();
        const double pdfPercent = kelvarion::test::compareInk(expected, kelvarion::test::inkOnWhite(pdf, colour)).percent();
        EXPECT_LE(svgPercent, 1.0) << preset;
        EXPECT_LE(pdfPercent, 1.0) << preset;
        std::printf("preset %-17s SVG %5.2f %%  PDF %5.2f %% of ink pixels disagree\n", preset, svgPercent, pdfPercent);
    }
}

TEST_F(StampCommand, PutsTheSealWhereAskedOnEveryKindOfPage) {
    // Letter pages and a centre 50.8 mm (600 pixels at 300 dpi) from the
    // right and 60.96 mm (720 pixels) from the bottom edge, as the page is
    // seen: the seal's image falls on the rendering's pixel grid.
    struct Case {
        const char* label;
        PageSpec page;
        // The page's size after cropping and turning, in points, which is what --x and --y are
        // measured against. The crop box {36, 72, 576, 756} is 540 x 684, and with a quarter turn
        // it is seen as 684 x 540.
        double seenWidthPt, seenHeightPt;
    };
    PageSpec portrait;
    portrait.width = 612;
    portrait.height = 792;
    portrait.text = "";
    portrait.box = false;
    PageSpec landscape = portrait;
    landscape.width = 792;
    landscape.height = 612;
    PageSpec turned = portrait;
    turned.rotate = 90;
    PageSpec turnedBack = portrait;
    turnedBack.rotate = 270;
    PageSpec upsideDown = portrait;
    upsideDown.rotate = 180;
    PageSpec cropped = portrait;
    cropped.crop = {36, 72, 576, 756};
    PageSpec croppedAndTurned = cropped;
    croppedAndTurned.rotate = 90;
    const Case cases[] = {
        {"portrait", portrait, 612, 792},       {"landscape", landscape, 792, 612},
        {"rotated 90", turned, 792, 612},       {"rotated 270", turnedBack, 792, 612},
        {"rotated 180", upsideDown, 612, 792},  {"crop box offset", cropped, 540, 684},
        {"crop box, rotated 90", croppedAndTurned, 684, 540},
    };
    const kelvarion::test::InkImage seal = companySeal();
    for (const Case& c : cases) {
        makePdf(path("in.pdf"), {c.page});
        const ToolResult r = run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--corner",
                           "bottom-right", "--x", "50.8", "--y", "60.96", "-o", path("out.pdf").string()});
        ASSERT_EQ(r.exitCode, 0) << c.label << ": " << r.err;
        EXPECT_TRUE(kelvarion::test::runCommand("qpdf --check '" + path("out.pdf").string() + "'")) << c.label;
        const kelvarion::test::RgbaImage page = render(path("out.pdf"), 1);
        const Found red = findRed(page);
        // Stops here when too little red is found, since the box's bounds would otherwise be the
        // starting values and the checks below would report nonsense.
        ASSERT_GT(red.count, 1000) << c.label;
        // Points become pixels at 300 dpi, and the distance from the right edge is taken off. The
        // portrait page gives 612 / 72 * 300 - 600 = 1950, and the line below gives 3300 - 720 =
        // 2580. For the cropped page the centre is (1650, 2130).
        const double expectX = c.seenWidthPt / 72 * 300 - 600;
        const double expectY = c.seenHeightPt / 72 * 300 - 720;
        EXPECT_NEAR(red.centreX(), expectX, 1.0) << c.label;
        EXPECT_NEAR(red.centreY(), expectY, 1.0) << c.label;
        // Its true size: the width of the seal's image at 300 dpi.
        EXPECT_NEAR(red.right - red.left + 1, seal.width, 2) << c.label;
        EXPECT_NEAR(red.bottom - red.top + 1, seal.height, 2) << c.label;
        // The seal is upright as the page is seen: the same ink as the
        // image, where it was placed.
        kelvarion::test::InkImage cut{seal.width, seal.height, std::vector<uint8_t>(seal.ink.size())};
        // Turns the expected centre into the top left pixel of a window the size of the seal. A
        // seal 496 pixels wide centred at 1950 starts at 1702. The window comes from the request
        // and not from the red that was found, so a misplaced seal also fails the ink comparison.
        const int left = static_cast<int>(std::lround(expectX - seal.width / 2.0));
        const int top = static_cast<int>(std::lround(expectY - seal.height / 2.0));
        const kelvarion::test::InkImage ink = kelvarion::test::inkOnWhite(page, 0x0000FF);
        for (int y = 0; y < seal.height; ++y) {
            for (int x = 0; x < seal.width; ++x) {
                cut.ink[static_cast<std::size_t>(y) * seal.width + x] = ink.at(left + x, top + y);
            }
        }
        EXPECT_LE(kelvarion::test::compareInk(seal, cut).percent(), 1.0) << c.label;
    }
}

TEST_F(StampCommand, ScalesTheSealToThePagesUserUnit) {
    // A user unit of 2: a Letter page is 306 x 396 units, the seal half as
    // many units as points. Poppler draws user units as points, so the
    // matrix itself is checked: the 119.04 pt seal scaled by 0.5, its centre
    // 50.8 mm (72 units) from the right and 60.96 mm (86.4 units) from the
    // bottom.
    PageSpec page;
    page.width = 306;
    page.height = 396;
    page.userUnit = 2;
    page.box = false;
    makePdf(path("in.pdf"), {page});
    ASSERT_EQ(run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--x", "50.8", "--y", "60.96",
                   "-o", path("out.pdf").string()})
                  .exitCode,
              0);
    const auto streams = contentStreams(path("out.pdf"));
    ASSERT_EQ(streams[0].size(), 3u);
    // The first two offsets of the matrix are the seal's lower left corner in user units. The
    // centre is at 306 - 72 = 234 and 86.4, and half of the scaled seal is 119.04 * 0.5 / 2 =
    // 29.76, which leaves 204.24 and 56.64. The search works on raw stream bytes, so it also needs
    // the stamp's stream to be stored uncompressed.
    EXPECT_NE(streams[0][2].find("0.5 0 0 0.5 204.24 56.64 cm"), std::string::npos) << streams[0][2];
}

TEST_F(StampCommand, KeepsThePageShowingThroughAndTheOtherPagesAsTheyWere) {
    PageSpec first;
    first.text = "Party A signs here";
    makePdf(path("in.pdf"), {first, PageSpec{}, PageSpec{}});
    // Over the grey box and the text: centre at (180, 160) pt from the bottom left.
    const ToolResult r = run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--pages", "1,3",
                       "--corner", "bottom-left", "--x", std::to_string(180 / 72.0 * 25.4), "--y",
                       std::to_string(160 / 72.0 * 25.4), "-o", path("out.pdf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const kelvarion::test::RgbaImage before = render(path("in.pdf"), 1, 100);
    const kelvarion::test::RgbaImage after = render(path("out.pdf"), 1, 100);
    // The loop uses one index for both images, so their rows must have the same length.
    ASSERT_EQ(before.width, after.width);
    const Found red = findRed(after);
    int changedOutside = 0, greyUnderSeal = 0, darkerThanBoth = 0;
    for (int32_t y = 0; y < after.height; ++y) {
        for (int32_t x = 0; x < after.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * after.width + x) * 4;
            // The red box is widened by 2 pixels on each side, because the pale edge pixels of the
            // seal do change but are too weak for isRed().
            const bool inside = x >= red.left - 2 && x <= red.right + 2 && y >= red.top - 2 && y <= red.bottom + 2;
            // Compares the three colour bytes and leaves alpha out.
            if (!inside && std::memcmp(&before.rgba[i], &after.rgba[i], 3) != 0) ++changedOutside;
            // Multiply: the grey box under red ink comes out dark red, not red.
            if (inside && before.rgba[i] > 120 && before.rgba[i] < 136 && after.rgba[i + 1] < 20 && after.rgba[i] > 100 &&
                after.rgba[i] < 140) {
                ++greyUnderSeal;
            }
            if (inside && after.rgba[i] < std::min<int>(before.rgba[i], 255) - 10) ++darkerThanBoth;
        }
    }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(greyUnderSeal, 50);
    // The text under the seal still extracts.
    ASSERT_TRUE(kelvarion::test::runCommand("pdftotext '" + path("out.pdf").string() + "' '" + path("out.txt").string() + "'"));
    EXPECT_NE(readBytes(path("out.txt")).find("Party A signs here"), std::string::npos);
    // Page 2 was not named: its content streams are the same bytes; the
    // stamped pages keep theirs, with the stamp's around them.
    const auto original = contentStreams(path("in.pdf"));
    const auto stamped = contentStreams(path("out.pdf"));
    EXPECT_EQ(stamped[1], original[1]);
    ASSERT_EQ(stamped[0].size(), 3u);
    // The page had one stream and now has three. The original is the middle one, between what the
    // stamp puts before it and what it puts after it.
    EXPECT_EQ(stamped[0][1], original[0][0]);
    // The input's bytes come first, unchanged: an incremental update.
    const std::string in = readBytes(path("in.pdf")), out = readBytes(path("out.pdf"));
    // compare() looks at just the first in.size() bytes of the output. An output shorter than the
    // input gives a nonzero result, so truncation fails here too.
    EXPECT_EQ(out.compare(0, in.size(), in), 0);
}

TEST_F(StampCommand, KeepsIncrementalHistoryAndCrossReferenceStreams) {
    const std::pair<PdfOptions, std::string> cases[] = {
        {PdfOptions{false, false, true}, ""},
        {PdfOptions{true, false, false}, ""},
        {PdfOptions{false, false, true}, "From a mail gateway\n"},
        {PdfOptions{true, false, false}, "junk"},
    };
    for (const auto& [options, before] : cases) {
        SCOPED_TRACE(std::string(options.objectStreams ? "cross-reference stream" : "earlier update") +
                     (before.empty() ? "" : ", bytes before the header"));
        makePdf(path("in.pdf"), {PageSpec{}, PageSpec{}}, options, before);
        const ToolResult r = run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--pages", "all",
                           "--x", "50", "--y", "50", "-o", path("out.pdf").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(kelvarion::test::runCommand("qpdf --check '" + path("out.pdf").string() + "'"));
        const std::string in = readBytes(path("in.pdf")), out = readBytes(path("out.pdf"));
        EXPECT_EQ(out.compare(0, in.size(), in), 0);
        if (options.update) {
            EXPECT_NE(out.find("/Title (First update)"), std::string::npos);
        }
        if (options.objectStreams) {
            // The search starts where the input ends, because an input with a cross-reference
            // stream already contains this text. The appended section must bring its own.
            EXPECT_NE(out.find("/Type /XRef", in.size()), std::string::npos);
        }
        // Looks at the last page, to show that "all" reached it and that poppler can follow the
        // updated file, including one with bytes ahead of its header. At 72 dpi the seal is about
        // 119 pixels wide, so the limit is low.
        EXPECT_GT(findRed(render(path("out.pdf"), 2, 72)).count, 100);
    }
}

TEST_F(StampCommand, TurnsAndFadesTheSeal) {
    makePdf(path("in.pdf"), {PageSpec{}});
    const kelvarion::test::InkImage seal = companySeal();
    ASSERT_EQ(run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--corner", "top-left", "--x",
                   "80", "--y", "80", "--rotate", "90", "--opacity", "0.5", "-o", path("out.pdf").string()})
                  .exitCode,
              0);
    const kelvarion::test::RgbaImage page = render(path("out.pdf"), 1);
    // Turned a quarter counter-clockwise: image pixel (x, y) lands at
    // (y, W - 1 - x) of the turned square; at half opacity, half the ink.
    const int left = static_cast<int>(std::lround(80 * kPixelsPerMm - seal.height / 2.0));
    const int top = static_cast<int>(std::lround(80 * kPixelsPerMm - seal.width / 2.0));
    kelvarion::test::InkImage turned{seal.height, seal.width, std::vector<uint8_t>(seal.ink.size())};
    for (int y = 0; y < seal.height; ++y) {
        for (int x = 0; x < seal.width; ++x) {
            // The top right pixel (W - 1, 0) goes to (0, 0), the top left, which is a
            // counter-clockwise quarter turn. The rows of the turned image are seal.height long,
            // hence that factor. Halving the value stands for the opacity of 0.5.
            turned.ink[static_cast<std::size_t>(seal.width - 1 - x) * seal.height + y] = seal.at(x, y) / 2;
        }
    }
    kelvarion::test::InkImage cut{turned.width, turned.height, std::vector<uint8_t>(turned.ink.size())};
    const kelvarion::test::InkImage ink = kelvarion::test::inkOnWhite(page, 0x0000FF);
    for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) cut.ink[static_cast<std::size_t>(y) * turned.width + x] = ink.at(left + x, top + y);
    }
    EXPECT_LE(kelvarion::test::compareInk(turned, cut).percent(), 1.0);
}

TEST_F(StampCommand, SlicesACrossPageSealThatJoinsUp) {
    PageSpec letter;
    letter.width = 612;
    letter.height = 792;
    letter.box = false;
    makePdf(path("in.pdf"), {letter, letter, letter, letter});
    const kelvarion::test::InkImage seal = companySeal();
    const ToolResult r = run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--across", "2-4",
                       "--corner", "top-right", "--y", "101.6", "-o", path("out.pdf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Page 1 lies outside the range 2-4, so it must have no red at all.
    EXPECT_EQ(findRed(render(path("out.pdf"), 1, 72)).count, 0);
    // Each page's right strip, a third of the seal wide, joined in order.
    const double slice = seal.width / 3.0;
    // 101.6 mm is 4 inches, or 1200 pixels at 300 dpi, down to the seal's centre; half its height
    // up from there is the first row.
    const int top = 1200 - seal.height / 2;
    kelvarion::test::InkImage joined{seal.width, seal.height, std::vector<uint8_t>(seal.ink.size())};
    for (int k = 0; k < 3; ++k) {
        const kelvarion::test::RgbaImage page = render(path("out.pdf"), 2 + k);
        const kelvarion::test::InkImage ink = kelvarion::test::inkOnWhite(page, 0x0000FF);
        const double pageRight = 612 / 72.0 * 300;
        for (int y = 0; y < seal.height; ++y) {
            // Both ends are rounded in the same way, so the strips meet without a gap or an
            // overlap. A seal 496 pixels wide has slices of 165.33 and is split into columns
            // 0-164, 165-330 and 331-495.
            for (int x = static_cast<int>(std::lround(k * slice)); x < std::lround((k + 1) * slice); ++x) {
                // Slice k ends at the page's right edge, so seal column x sits at pageRight -
                // slice * (k + 1) + x. For the first slice, column 0 lands at 2550 - 165.33, which
                // is pixel 2385.
                const int pageX = static_cast<int>(std::lround(pageRight - slice * (k + 1) + x));
                // The strip touches the page's edge, so rounding might point one pixel past the
                // image. Such a pixel is left without ink and costs the comparison little.
                if (pageX >= 0 && pageX < ink.width) joined.ink[static_cast<std::size_t>(y) * seal.width + x] = ink.at(pageX, top + y);
            }
        }
        // Nothing of the seal left of the strip.
        Found red = findRed(page);
        EXPECT_GE(red.left, static_cast<int>(pageRight - slice) - 2) << "page " << 2 + k;
    }
    EXPECT_LE(kelvarion::test::compareInk(seal, joined).percent(), 1.0);
}

TEST_F(StampCommand, StampsPngAndJpegImagesAtTheirResolution) {
    // A white 200 dpi PNG with a black band, made by the command's sibling:
    // an RGBA PNG written here with libpng's simplified API.
    const int w = 800, h = 600;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0xFF);
    for (int y = 290; y < 310; ++y) {
        // Clears the three colour bytes and leaves alpha at 255, so the band is opaque black on
        // opaque white.
        for (int x = 0; x < w; ++x) std::memset(&rgba[(static_cast<std::size_t>(y) * w + x) * 4], 0, 3);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    // The zeros ask for no conversion to 8 bits and for tightly packed rows. The call returns
    // nonzero on success, the reverse of a C exit code.
    ASSERT_NE(png_image_write_to_file(&image, path("in.png").c_str(), 0, rgba.data(), 0, nullptr), 0);
    // No pHYs: --dpi is needed, and names itself when missing.
    ToolResult r = run({"stamp", path("in.png").string(), "--preset", "company", "--sample", "--corner", "top-left", "--x",
                 "50", "--y", "38", "-o", path("out.png").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--dpi"), std::string::npos);
    r = run({"stamp", path("in.png").string(), "--preset", "company", "--sample", "--dpi", "200", "--corner",
             "top-left", "--x", "50", "--y", "38", "-o", path("out.png").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    kelvarion::test::RgbaImage out;
    ASSERT_TRUE(kelvarion::test::readPng(path("out.png").string(), out));
    ASSERT_EQ(out.width, w);
    const Found red = findRed(out);
    EXPECT_NEAR(red.centreX(), 50 * 200 / 25.4, 1.5);
    // 38 mm at 200 dpi is row 299.2, which puts the seal's centre on the black band in rows 290 to
    // 309. The check of the band below depends on this overlap.
    EXPECT_NEAR(red.centreY(), 38 * 200 / 25.4, 1.5);
    EXPECT_NEAR(red.right - red.left + 1, 42 * 200 / 25.4, 3);
    // Under the ink the black band stays black (multiply).
    const std::size_t band = (static_cast<std::size_t>(300) * w + static_cast<std::size_t>(red.left + 3)) * 4;
    EXPECT_LT(out.rgba[band], 10);

    // JPEG with a JFIF density of 150 dpi.
    {
        std::FILE* file = std::fopen(path("in.jpg").c_str(), "wb");
        jpeg_compress_struct info{};
        jpeg_error_mgr error{};
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = w;
        info.image_height = h;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        // Unit 1 means dots per inch. The density has to be set after jpeg_set_defaults(), which
        // resets it to a plain 1:1 ratio without a unit.
        info.density_unit = 1;
        info.X_density = info.Y_density = 150;
        jpeg_start_compress(&info, TRUE);
        std::vector<uint8_t> row(static_cast<std::size_t>(w) * 3, 0xFF);
        while (info.next_scanline < info.image_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(file);
    }
    // No --dpi is given, so the resolution has to come from the file's own density. There is no
    // --corner either, and the centres checked below are measured from the right and bottom edges:
    // 800 - 40 * 150 / 25.4 is 563.8.
    r = run({"stamp", path("in.jpg").string(), "--preset", "company", "--sample", "--x", "40", "--y", "40", "-o",
             path("out.jpg").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string jpeg = readBytes(path("out.jpg"));
    ASSERT_GT(jpeg.size(), 3u);
    EXPECT_EQ(jpeg.compare(0, 3, "\xff\xd8\xff"), 0);
    {
        std::FILE* file = std::fopen(path("out.jpg").c_str(), "rb");
        jpeg_decompress_struct info{};
        jpeg_error_mgr error{};
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        EXPECT_EQ(info.X_density, 150);
        // Set after the header has been read, since jpeg_read_header() chooses a default output,
        // and before decompression starts, when the choice takes effect.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // Sized from the input, so this part relies on the stamped JPEG still being 800 x 600.
        kelvarion::test::RgbaImage decoded{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h * 4, 0xFF)};
        std::vector<uint8_t> row(static_cast<std::size_t>(w) * 3);
        while (info.output_scanline < info.output_height) {
            // Read before the call below, because jpeg_read_scanlines() moves output_scanline on
            // to the next row.
            const auto y = static_cast<std::size_t>(info.output_scanline);
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
            for (int x = 0; x < w; ++x) std::memcpy(&decoded.rgba[(y * w + x) * 4], &row[3 * x], 3);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        const Found jpegRed = findRed(decoded);
        EXPECT_NEAR(jpegRed.centreX(), w - 40 * 150 / 25.4, 2);
        EXPECT_NEAR(jpegRed.centreY(), h - 40 * 150 / 25.4, 2);
    }
}

// A 16 x 16 JPEG at 100 dpi (progressive when asked) whose frame header then
// declares width x height, cut `keep` bytes into its first scan and ended
// with `tail`: a few hundred bytes that promise a large image.
std::string jpegPromising(int width, int height, bool progressive, std::size_t keep, const std::string& tail = "") {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = info.image_height = 16;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    info.density_unit = 1;
    info.X_density = info.Y_density = 100;
    // Progressive files mark their frame with FF C2 where baseline ones use FF C0, which is why
    // the search for the frame header below depends on the same flag.
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(16 * 3);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 5);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress(). libjpeg allocates that
    // memory with malloc and leaves it to the caller, so it is copied here and then freed.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    const std::size_t frame = bytes.find(progressive ? "\xff\xc2" : "\xff\xc0");
    // From the marker, the frame header has two bytes of marker, two of length and one of
    // precision, so the height is at 5 and 6 and the width at 7 and 8, high byte first. 65000
    // becomes FD E8. With 16 bits per side, the largest size that can be declared is 65535.
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height);
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width);
    const std::size_t scan = bytes.find("\xff\xda");
    // The length field counts its own two bytes but not the marker. The compressed data therefore
    // starts at scan + 2 + header, and `keep` is counted from there.
    const std::size_t header = (static_cast<uint8_t>(bytes[scan + 2]) << 8) | static_cast<uint8_t>(bytes[scan + 3]);
    return bytes.substr(0, scan + 2 + header + keep) + tail;
}

// A PNG of its IHDR and pHYs chunks and an IDAT of a hundred zero bytes.
std::string pngHeader(uint32_t width, uint32_t height) {
    // Lays out a PNG chunk: the length of the data alone, the type, the data, and a checksum over
    // type and data together. With correct checksums a reader cannot turn the file down as corrupt
    // before it looks at the declared size.
    auto chunk = [](const std::string& type, const std::string& data) {
        auto be = [](uint32_t v) {
            return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)};
        };
        const std::string body = type + data;
        return be(static_cast<uint32_t>(data.size())) + body +
               be(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string ihdr(13, '\0'), phys(9, '\0');
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<char>(width >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<char>(height >> (24 - 8 * i));
        // 100 dots per inch is 100 / 0.0254 = 3937 pixels per metre, stored as 00 00 0F 61 for
        // both directions. The unit byte set below says metres. With a resolution in the file, the
        // command does not stop over a missing --dpi before reaching the size check.
        phys[i] = phys[4 + i] = static_cast<char>(3937u >> (24 - 8 * i));  // 100 dpi
    }
    ihdr[8] = 8;  // 8-bit RGB
    ihdr[9] = 2;
    phys[8] = 1;
    std::string idat(128, '\0');
    // In and out: the room available before compress(), and the bytes used after it. 128 is more
    // than zlib's upper bound for 100 bytes of input.
    uLongf packed = idat.size();
    compress(reinterpret_cast<Bytef*>(idat.data()), &packed, reinterpret_cast<const Bytef*>(std::string(100, '\0').data()), 100);
    idat.resize(packed);
    // The file ends after IDAT, without an IEND chunk. Its hundred bytes of pixels are far from
    // filling one row, which at a width of 60000 takes 180001 bytes.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("pHYs", phys) + chunk("IDAT", idat);
}

TEST_F(StampCommand, RefusesImagesWhoseHeaderPromisesMoreThanTheirData) {
    // Each file is a few hundred bytes: refused from its header, or as soon
    // as its data runs out, not after decoding (or making up) the image it
    // declares.
    struct Case {
        const char* label;
        std::string bytes;
        const char* name;
        const char* message;
    };
    // The limit is 2^28 pixels. 60000 x 60000 is 3.6 billion and 65000 x 65000 over 4.2 billion,
    // so those two are refused for their size. 6000 x 4000 is 24 million, well within the limit,
    // so the last three get as far as decoding and fail for lack of data. The tail FF D9 is the
    // end-of-image marker: the file ends formally but too soon, which has its own message.
    const Case cases[] = {
        {"PNG of 60000 x 60000", pngHeader(60000, 60000), "in.png",
         "is 60000 x 60000 pixels, too large to stamp (at most 268435456 pixels: 1 GiB as RGBA)"},
        {"progressive JPEG of 65000 x 65000", jpegPromising(65000, 65000, true, 20), "in.jpg",
         "is 65000 x 65000 pixels, too large to stamp"},
        {"JPEG cut short", jpegPromising(6000, 4000, false, 20), "in.jpg", "Premature end of JPEG file"},
        {"JPEG ended early", jpegPromising(6000, 4000, false, 20, "\xff\xd9"), "in.jpg",
         "premature end of data segment"},
        {"progressive JPEG cut short", jpegPromising(6000, 4000, true, 20), "in.jpg", "premature end of data segment"},
    };
    for (const Case& c : cases) {
        writeBytes(path(c.name), c.bytes);
        // The output takes the input's extension, so a mismatch of kinds cannot be the reason for
        // the refusal.
        const std::string output = std::string("out") + fs::path(c.name).extension().string();
        const ToolResult r = run({"stamp", path(c.name).string(), "--preset", "company", "--sample", "--x", "20", "--y",
                                  "20", "-o", path(output).string()});
        EXPECT_EQ(r.exitCode, 2) << c.label << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
        EXPECT_FALSE(fs::exists(path(output))) << c.label;
    }
}

TEST_F(StampCommand, StampsASignature) {
    // The strokes run from 20 to 280 across a width of 300, so their middle, 150, is also the
    // middle of the signature. The red's centre can therefore be compared with --x directly. The
    // colour (204, 0, 0) is strong enough for isRed().
    writeBytes(path("strokes.json"), R"({"width": 300, "height": 120, "colour": "#cc0000", "dpi": 300, "penWidth": 4,
        "strokes": [[[20, 90], [80, 20], [140, 100], [200, 30], [280, 80]]]})");
    makePdf(path("in.pdf"), {PageSpec{}});
    const ToolResult r = run({"stamp", path("in.pdf").string(), "--sign", "strokes.json", "--corner", "bottom-left", "--x",
                       "60", "--y", "40", "-o", path("out.pdf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Found red = findRed(render(path("out.pdf"), 1));
    ASSERT_GT(red.count, 500);
    EXPECT_NEAR(red.centreX(), 60 * kPixelsPerMm, 6);  // the strokes' box is near the signature's
    EXPECT_LT(red.right - red.left, 300);
}

TEST_F(StampCommand, RefusesBadInputWithAClearMessageAndNoOutput) {
    makePdf(path("in.pdf"), {PageSpec{}, PageSpec{}});
    makePdf(path("locked.pdf"), {PageSpec{}}, PdfOptions{false, true, false});
    makePdf(path("empty.pdf"), {});
    // A table QPDF has to rebuild, and an /ID whose first string is broken:
    // QPDF fails only once it writes the document anew.
    makePdf(path("damaged.pdf"), {PageSpec{}});
    {
        std::string bytes = readBytes(path("damaged.pdf"));
        // Seven bytes added after the header line move every object, so the offsets in the table
        // no longer match.
        bytes.insert(bytes.find('\n') + 1, "%%%%%%\n");
        // Puts characters that are not hexadecimal digits into the first string of the /ID. The
        // search needs the trailer in plain text, which makePdf() gives when object streams are
        // off.
        bytes.replace(bytes.find("/ID [<"), 6, "/ID [<3141/W5><");
        writeBytes(path("damaged.pdf"), bytes);
    }
    writeBytes(path("notes.txt"), "not a document\n");
    writeBytes(path("broken.pdf"), "%PDF-1.4\n1 0 obj\n<< /Type /Catalog\nendobj\ntrailer\n");
    // A text field where the seal would go (QPDF finds its objects).
    writeBytes(path("form.pdf"),
               "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] "
               "/Count 1 >> endobj\n3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R] >> "
               "endobj\n4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (buyer) /Rect [400 100 500 200] >> endobj\n"
               "trailer << /Root 1 0 R >>\n");
    // Appended to the arguments of each case, so --y is present throughout and a case adds only
    // what it is about. The refusal of --across with --x thus concerns --x alone.
    const std::vector<std::string> seal{"--preset", "company", "--sample", "--y", "50"};
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Exit code 2 stands for input or options that are refused, and 1 for a file that cannot be
    // read at all. The messages are fragments to search for, so the wording around them may change
    // freely.
    const Case cases[] = {
        {"not a document", {"notes.txt", "--x", "50", "-o", "out.pdf"}, 2, "is not a PDF, PNG, JPEG, TIFF or BMP file"},
        {"not a readable PDF", {"broken.pdf", "--x", "50", "-o", "out.pdf"}, 2, "is not a PDF that can be read"},
        {"encrypted", {"locked.pdf", "--x", "50", "-o", "out.pdf"}, 2, "is encrypted"},
        {"page out of range", {"in.pdf", "--x", "50", "--pages", "3", "-o", "out.pdf"}, 2, "page 3 is out of range"},
        {"no pages", {"empty.pdf", "--x", "50", "--pages", "all", "-o", "out.pdf"}, 2, "has no pages to stamp"},
        {"damaged past writing", {"damaged.pdf", "--x", "50", "-o", "out.pdf"}, 2, "is not a PDF that can be stamped"},
        {"not a page list", {"in.pdf", "--x", "50", "--pages", "2-x", "-o", "out.pdf"}, 2, "\"2-x\""},
        {"across one page", {"in.pdf", "--across", "2", "-o", "out.pdf"}, 2, "at least two pages"},
        {"across and --x", {"in.pdf", "--across", "1-2", "--x", "50", "-o", "out.pdf"}, 2, "give only --y"},
        {"position off the page", {"in.pdf", "--x", "900", "-o", "out.pdf"}, 2, "falls off page 1"},
        {"under a form field", {"form.pdf", "--x", "50", "-o", "out.pdf"}, 2,
         "--x: the seal would lie under the form field \"buyer\" on page 1, which readers draw over the page's "
         "content, and not show: move it, or give --over-annotations"},
        {"unknown corner", {"in.pdf", "--x", "50", "--corner", "middle", "-o", "out.pdf"}, 2, "\"middle\""},
        {"opacity", {"in.pdf", "--x", "50", "--opacity", "1.5", "-o", "out.pdf"}, 2, "--opacity"},
        {"output of another kind", {"in.pdf", "--x", "50", "-o", "out.png"}, 2, "does not name a PDF file"},
        {"missing input", {"missing.pdf", "--x", "50", "-o", "out.pdf"}, 1, "cannot read"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"stamp"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), seal.begin(), seal.end());
        const ToolResult r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.label << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
        // The cases share one output name, so a file wrongly written by one case would make the
        // later ones fail too; look at the first failure.
        EXPECT_FALSE(fs::exists(path("out.pdf"))) << c.label;
        EXPECT_FALSE(fs::exists(path("out.png"))) << c.label;
    }
    // Nothing but the inputs is left behind.
    std::size_t files = 0;
    // Counts regular files directly in the directory, so a temporary file that a refused run left
    // there would show up. Adding an input to this test means raising the number below.
    for (const auto& entry : fs::directory_iterator(dir_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 8u);  // in, locked, empty, damaged, notes, broken, form, stderr
}

TEST_F(StampCommand, ReplacesTheInputInPlaceWholeOrNotAtAll) {
    makePdf(path("in.pdf"), {PageSpec{}});
    const std::string original = readBytes(path("in.pdf"));
    // A failure leaves the input as it was.
    ToolResult r = run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--pages", "2", "--x", "50",
                 "--y", "50", "-o", path("in.pdf").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(readBytes(path("in.pdf")), original);
    struct stat before {};
    stat(path("in.pdf").c_str(), &before);
    r = run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--x", "50", "--y", "50", "-o",
             path("in.pdf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string stamped = readBytes(path("in.pdf"));
    EXPECT_EQ(stamped.compare(0, original.size(), original), 0);
    EXPECT_GT(stamped.size(), original.size());
    EXPECT_TRUE(kelvarion::test::runCommand("qpdf --check '" + path("in.pdf").string() + "'"));

    // An input with a second name: by default that name keeps the document
    // as it was; with --keep-links both get the stamp, whole.
    fs::create_hard_link(path("in.pdf"), path("copy.pdf"));
    r = run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--x", "80", "--y", "80", "-o",
             path("in.pdf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("the other name keeps the old file"), std::string::npos) << r.err;
    // The output became a new file under the old name, so the second name still leads to the
    // earlier content, byte for byte.
    EXPECT_EQ(readBytes(path("copy.pdf")), stamped);
    // After the run above the two names belong to different files. The link is made again so that
    // the run with --keep-links starts from one file with two names.
    fs::remove(path("copy.pdf"));
    fs::create_hard_link(path("in.pdf"), path("copy.pdf"));
    const std::string twice = readBytes(path("in.pdf"));
    r = run({"stamp", path("in.pdf").string(), "--preset", "company", "--sample", "--x", "120", "--y", "80",
             "--keep-links", "-o", path("in.pdf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With the links kept there is nothing to warn about, so stderr must be empty.
    EXPECT_EQ(r.err, "");
    const std::string thrice = readBytes(path("copy.pdf"));
    EXPECT_EQ(thrice, readBytes(path("in.pdf")));
    // The linked file still begins with the bytes it had before, so the stamp was appended and
    // both names show the complete result.
    EXPECT_EQ(thrice.compare(0, twice.size(), twice), 0);
    EXPECT_TRUE(kelvarion::test::runCommand("qpdf --check '" + path("copy.pdf").string() + "'"));
}

TEST_F(StampCommand, RewritesADocumentWhoseCrossReferenceTableWasRebuilt) {
    makePdf(path("in.pdf"), {PageSpec{}});
    std::string bytes = readBytes(path("in.pdf"));
    // Every offset of the table moved by 7 bytes: QPDF has to rebuild it.
    const std::size_t header = bytes.find('\n') + 1;
    bytes.insert(header, "%%%%%%\n");
    writeBytes(path("damaged.pdf"), bytes);
    const ToolResult r = run({"stamp", path("damaged.pdf").string(), "--preset", "company", "--sample", "--x", "50", "--y",
                       "50", "-o", path("out.pdf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The command succeeds but has to say on stderr that the input was damaged. Since the document
    // is written anew, the test does not expect the input's bytes at the start of the output, as
    // the other tests do.
    EXPECT_NE(r.err.find("is damaged ("), std::string::npos) << r.err;
    EXPECT_TRUE(kelvarion::test::runCommand("qpdf --check '" + path("out.pdf").string() + "'"));
    EXPECT_GT(findRed(render(path("out.pdf"), 1, 72)).count, 100);
}

}  // namespace
#endif
