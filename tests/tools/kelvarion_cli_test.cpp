// End-to-end tests of the kelvarion command: each runs the built program as
// a child process, in a temporary directory with its own template store, and
// checks its exit code, its messages and the files it writes.
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "kelvarion.h"
#include "kelvarion_seal.h"

// Runs the built command as a real child process and judges it from the outside, by exit code,
// standard error, standard output and the files it leaves. A test puts its inputs in a scratch
// directory, calls run() with an argument list, and run() points the child's three streams at
// files, waits for the child and hands the results back as a ToolRun. Images are then decoded with
// libpng or compared with what the library draws inside the test process, so the command and the
// library have to agree. The child inherits this process's environment, umask, resource limits and
// ignored signals; tests that change one of these put it back straight after the run.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The path is fixed at build time by a macro. An empty one means there is no program to run, and
// SetUp then skips the test instead of failing it.
const char* toolPath() { return KELVARION_TOOL_PATH; }

// Reads to the end of the file, zero bytes included. A file that cannot be opened gives an empty
// string and no exception, so a missing output shows up as a failed decode or an unequal
// comparison. On a FIFO the call blocks until a writer has opened it and closed it again, which
// the FIFO test uses.
std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream is closed when the function returns, so the bytes
// are in the file before a child that is started next can open it. Zero bytes in the string are
// written like the others.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

// What one child left behind. exitCode stays -1 when the program could not be started, a value no
// exit status has, so the checks for 0, 1 or 2 fail in that case. out stays empty when the caller
// sent standard output to a file of its own.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A scratch directory that is also the child's working directory and the
// home of its template store.
class KelvarionCommand : public ::testing::Test {
protected:
    // The scratch directory gets two halves: data holds the template store, work is the child's
    // working directory. The captured streams go beside them in dir_ itself. Keeping these apart
    // is what lets workFiles() compare against an exact set of names without the store or the
    // captures appearing in it.
    void SetUp() override {
        if (std::string(toolPath()).empty()) GTEST_SKIP() << "the kelvarion command is not built";
        // mkdtemp replaces the six X's in place, so this has to be a writable array and not a
        // pointer to a literal. dir_ is set only after it succeeded.
        char pattern[] = "/tmp/kelvarion-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "data");
        fs::create_directory(dir_ / "work");
    }
    // Also runs after SetUp skipped or failed early. dir_ is still empty then, and nothing is
    // removed.
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    fs::path work() const { return dir_ / "work"; }
    // Where the child puts its store when XDG_DATA_HOME is the data directory. SetUp makes neither
    // the kelvarion directory nor the file, so a test can check that a refused save created
    // nothing, or put something else in their place first.
    fs::path storePath() const { return dir_ / "data" / "kelvarion" / "ZUMKelvarion.dat"; }
    // The absolute path, for use by the test itself, which never changes its own working
    // directory. Arguments for run() carry the bare name instead, because the child starts in
    // work().
    fs::path path(const std::string& name) const { return work() / name; }

    // Runs the program with `args` in work(), standard input from `input`,
    // standard output into `output` when one is named (it is kept then).
    ToolRun run(const std::vector<std::string>& args, const std::string& input = "", const std::string& output = "") {
        // The streams go through files, not pipes: a child that prints a lot cannot stall on a
        // full pipe while the parent is waiting for it to exit. The three files are reused by each
        // run of a test, so the results are copied into the ToolRun before this returns, and two
        // runs of one fixture must not overlap.
        const fs::path in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
        writeBytes(in, input);
        std::vector<std::string> env;
        // Copies the environment as it is at this moment, so a variable set with setenv just
        // before a run reaches the child. An inherited XDG_DATA_HOME is dropped, not left beside
        // the new one: with two entries of the same name, which one counts would depend on the
        // reader. The 14 is the length of "XDG_DATA_HOME=", the equals sign included.
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.emplace_back(*e);
        }
        env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
        // The arrays hold bare pointers into toolPath(), args and env, which all outlive the
        // spawn. The casts are there because posix_spawn takes char* for historical reasons; it
        // does not write to the strings.
        std::vector<char*> argv{const_cast<char*>(toolPath())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Built only once env is complete. If env grew afterwards its strings could move, and
        // pointers to short strings, which live inside the string object, would dangle.
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions are carried out in the child, in the order they are added, before the
        // program starts.
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        // A named output is opened before the change of directory below, so a relative name would
        // be taken from the test's own directory and not from work(). The one caller that names an
        // output passes the absolute /dev/full. The file is emptied first, so no text of an
        // earlier, longer run can remain at its end.
        posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? out.c_str() : output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, work().c_str());
        pid_t pid = 0;
        ToolRun result;
        // posix_spawn returns the error number itself and need not set errno, which is why the
        // message is made from the return value. On failure there is no child to wait for, and the
        // untouched result with its exit code of -1 goes back.
        const int spawned = posix_spawn(&pid, toolPath(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        if (spawned != 0) return result;
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal gets 128 plus the signal's number, as in a shell: an abort
        // (signal 6) gives 134, a segmentation fault (11) gives 139. A crash therefore cannot pass
        // for the 1 or 2 with which the command reports an error.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // With a named output the capture file was not opened in this run and may still hold an
        // earlier run's text, so it is not read.
        if (output.empty()) result.out = readBytes(out);
        result.err = readBytes(err);
        return result;
    }

    // The names of the files in work(), to see that nothing was left behind.
    std::set<std::string> workFiles() const {
        // Looks one level deep and takes entries of any kind by their own names, dot files
        // included. A temporary file the command forgot in work() therefore shows up as an extra
        // name, while one in a subdirectory needs a look of its own.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(work())) names.insert(entry.path().filename().string());
        return names;
    }

private:
    fs::path dir_;
};

// The argument is normally a call of run(), so it is bound to a reference once; naming it twice
// would start the program twice. Being a macro, it reports a failure at the test's line, and it
// shows standard error, where the command says what went wrong. The check is not fatal: the test
// goes on after it.
#define EXPECT_RUN_OK(run)                                                       \
    do {                                                                         \
        const ToolRun& r_ = (run);                                                   \
        EXPECT_EQ(r_.exitCode, 0) << "stderr: " << r_.err;                      \
    } while (0)

// ---- PNG decoding (libpng) ----------------------------------------------

struct Png {
    uint32_t width = 0;
    uint32_t height = 0;
    // The layout as stored in the file, before decodePng expands it. A palette PNG keeps its
    // palette type here although rgba below holds four bytes a pixel.
    int colourType = -1;
    int bitDepth = -1;
    bool hasPhys = false;
    // The density in pixels per metre: 200 dpi is 200 / 0.0254 = 7874.02, stored as 7874.
    // Meaningful only when hasPhys is set.
    uint32_t xPerMetre = 0, yPerMetre = 0;
    int physUnit = -1;
    std::vector<uint8_t> rgba;  // top row first

    // Points at the four bytes red, green, blue, alpha of one pixel. In a picture 314 wide,
    // pixel(157, 2) starts at byte (2 * 314 + 157) * 4 = 3140. There is no range check, so callers
    // first compare the size or stay within a known one. The cast makes the multiplication happen
    // in size_t, past 32 bits for large images.
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// The read position libpng's callback carries from call to call. It borrows the string, which has
// to stay alive and unchanged for the whole decode.
struct PngSource {
    const std::string* bytes;
    std::size_t offset;
};

// libpng's read callback, called with the number of bytes it needs next. It must deliver exactly
// that many or not return at all: png_error jumps back to the setjmp in decodePng, so after a
// short input neither the copy nor the step of the offset happens.
void readFromString(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->offset + length > source->bytes->size()) png_error(png, "truncated");
    std::memcpy(out, source->bytes->data() + source->offset, length);
    source->offset += length;
}

// False if the bytes are not a PNG libpng can read.
bool decodePng(const std::string& bytes, Png& result) {
    // The length is tested first because png_sig_cmp is told to look at eight bytes. The signature
    // is only looked at here, not consumed: the source still starts at offset 0, and libpng reads
    // those eight bytes again itself.
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{&bytes, 0};
    // Declared before the setjmp so that an error's jump back does not leave the scope of an
    // object with a destructor, which C++ does not allow. It is filled only further down, once the
    // height is known.
    std::vector<png_bytep> rows;
    // Returns 0 when called directly and the code below runs. When libpng meets an error anywhere
    // in that code, control comes back here with another value, and the structures are released
    // before the bytes are reported as unreadable.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readFromString);
    png_read_info(png, info);
    // Taken before the transformations are set up, so that these are the values of the file. After
    // png_read_update_info libpng would report the converted layout instead.
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.colourType = png_get_color_type(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    png_uint_32 xr = 0, yr = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xr, &yr, &unit) != 0) {
        result.hasPhys = true;
        result.xPerMetre = xr;
        result.yPerMetre = yr;
        result.physUnit = unit;
    }
    // Whatever the file's layout (the seals' palettes, RGBA), its pixels as
    // 8-bit RGBA.
    png_set_expand(png);
    // Together with the expansion above, this brings any layout to four 8-bit channels: 16-bit
    // samples are cut to 8, grey is spread over three channels, and a picture without transparency
    // gets an alpha of 255. A palette with transparency already has its alpha from the expansion.
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Makes the transformations take effect, so it has to follow the last of them. The buffer
    // below counts on the resulting four bytes a pixel; with an unconverted layout its rows would
    // not have the size libpng writes.
    png_read_update_info(png, info);
    result.rgba.assign(static_cast<std::size_t>(result.width) * result.height * 4, 0);
    rows.resize(result.height);
    // Each row pointer leads into rgba, which must not be resized from here until the image has
    // been read.
    for (uint32_t y = 0; y < result.height; ++y) rows[y] = &result.rgba[static_cast<std::size_t>(y) * result.width * 4];
    png_read_image(png, rows.data());
    // Reads the chunks after the pixels up to the end marker, so a file cut off behind its image
    // data is refused too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- A seal described twice: as JSON for the program, as GBK for MakeSeal --

// 40 mm round at 200 dpi, no emblem, Chinese texts (GBK bytes beside them),
// in blue so that the colour shows it is not the default.
const char* const kSealJson = R"({
  "shape": "round", "fontFace": "宋体",
  "text1": "测试印章有限公司", "text2": "合同章", "text3": "123",
  "width": 40, "height": 36, "borderWidth": 1.2,
  "text1CharWidth": 5, "text1CharHeight": 6, "text1Offset": 0.8, "text1ArcAngle": 220,
  "innerBorderGap": 0.5, "emblemSize": 12, "barWidth": 10, "barPenWidth": 0.5, "barHeight": 0, "barOffset": -8,
  "text2CharWidth": 4, "text2CharHeight": 4, "text2Offset": 1,
  "text3CharWidth": 3, "text3CharHeight": 3, "text3Offset": 0.5, "text3ArcAngle": 60,
  "emblem": "none", "colour": "#1020C0", "dpi": 200
})";

// The image as MakeSeal hands it back through pointers: one ink byte a pixel, the bottom row
// first, each row padded to stride(width). colour and dpi are inputs of the call and are used
// again when the image is written to a BMP.
struct InProcessSeal {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    uint32_t colour = 0xC02010;  // #1020C0 as a COLORREF
    uint32_t dpi = 200;
};

InProcessSeal drawInProcess() {
    // The arguments follow the keys of kSealJson in the same order, from the shape to the emblem.
    // The tests that compare the two drawings hold only while both lists say the same, so a number
    // changed in one has to be changed in the other.
    InProcessSeal seal;
    // 宋体; 测试印章有限公司; 合同章
    const HDC dc = MakeSeal(KELVARION_SEAL_ROUND, "\xcb\xce\xcc\xe5",
                            "\xb2\xe2\xca\xd4\xd3\xa1\xd5\xc2\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe", "\xba\xcf\xcd\xac\xd5\xc2",
                            "123", 40, 36, 1.2, 5, 6, 0.8, 220, 0.5, 12, 10, 0.5, 0, -8, 4, 4, 1, 3, 3, 0.5, 60, 0,
                            seal.colour, seal.dpi, &seal.pixels, &seal.width, &seal.height);
    EXPECT_NE(dc, nullptr);
    return seal;
}

// Bytes from one row to the next: the width rounded up to a multiple of four. A width of 314 gives
// (314 + 3) & ~3 = 316, so two bytes of padding follow each row; a width of 60 stays 60.
std::size_t stride(int32_t width) { return (static_cast<std::size_t>(width) + 3) & ~std::size_t{3}; }

// ---- Output formats ------------------------------------------------------

TEST_F(KelvarionCommand, StartsWithTheSealLibraryAlone) {
    // The loader lists what the program maps at start (and runs nothing):
    // the designer's server, PDFs and the image formats of stamping are
    // modules loaded by the commands that use them.
    ASSERT_EQ(setenv("LD_TRACE_LOADED_OBJECTS", "1", 1), 0);
    // The variable is set in this process because run() passes on a copy of the current
    // environment. The dynamic loader then prints the libraries it maps instead of starting the
    // program, and that list arrives as r.out.
    const ToolRun r = run({"--version"});
    // Taken back at once. Left in place, it would make later children print their libraries and do
    // none of their work.
    unsetenv("LD_TRACE_LOADED_OBJECTS");
    EXPECT_RUN_OK(r);
    // Shows that a listing was really printed. On an empty output the checks for absent libraries
    // below would hold without saying anything.
    EXPECT_NE(r.out.find("libkelvarion"), std::string::npos) << r.out;
    for (const char* library : {"poppler", "httplib", "qpdf", "libjpeg", "libtiff", "libssl"}) {
        EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
    }
}

// The reference is made by the library in this process from the seal described in C, while the
// command works from the JSON. Equal bytes therefore cover the reading of the JSON, the drawing
// and the BMP writer in one comparison.
TEST_F(KelvarionCommand, BmpOutputIsTheFileSaveImageToBmpWrites) {
    writeBytes(path("seal.json"), kSealJson);
    EXPECT_RUN_OK(run({"render", "-c", "seal.json", "-o", "seal.bmp"}));

    const InProcessSeal seal = drawInProcess();
    const fs::path expected = path("expected.bmp");
    ASSERT_EQ(SaveImageToBMP(expected.c_str(), seal.pixels, seal.width, seal.height, seal.dpi, seal.colour), 1);
    const std::string bmp = readBytes(path("seal.bmp"));
    ASSERT_EQ(bmp.size(), readBytes(expected).size());
    // Compared as a truth value and not with EXPECT_EQ, which would print both binary files when
    // they differ. The sizes are checked first, since a different length already tells what kind
    // of difference it is. The later image comparisons are written the same way.
    EXPECT_TRUE(bmp == readBytes(expected)) << "the BMP files differ";

    // The same bytes on standard output, and as Base64 text with a newline.
    const ToolRun toStdout = run({"render", "-c", "seal.json", "-o", "-", "--format", "bmp"});
    EXPECT_RUN_OK(toStdout);
    EXPECT_TRUE(toStdout.out == bmp);
    // One character longer than the Base64 text, to hold the newline the command adds. It is set
    // after the call, so whatever GetImageBase64 may have put in that last place is replaced.
    std::string text(GetImageBase64Size(seal.width, seal.height) + 1, '\0');
    GetImageBase64(text.data(), seal.pixels, seal.width, seal.height, seal.dpi, seal.colour);
    text.back() = '\n';
    // The name's ending alone asks for Base64 here. Standard output has no ending, so the runs
    // that want something other than PNG there name the format.
    EXPECT_RUN_OK(run({"render", "-c", "seal.json", "-o", "seal.b64"}));
    EXPECT_EQ(readBytes(path("seal.b64")), text);
    const ToolRun base64Stdout = run({"render", "-c", "seal.json", "-o", "-", "-f", "base64"});
    EXPECT_EQ(base64Stdout.out, text);
}

// Checks one PNG three ways: the decoded pixels against the ink of MakeSeal, the file bytes
// against the library's own encoder, and standard output against the file.
TEST_F(KelvarionCommand, PngIsTheSealColourWithTheInkAsAlpha) {
    writeBytes(path("seal.json"), kSealJson);
    EXPECT_RUN_OK(run({"render", "-c", "seal.json", "-o", "seal.png"}));
    const InProcessSeal seal = drawInProcess();

    Png png;
    ASSERT_TRUE(decodePng(readBytes(path("seal.png")), png));
    // The library's PNG of a seal: a palette of the seal colour at each ink
    // level as its transparency, which decodes to the RGBA checked below.
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    // 40 x 36 mm at 200 dpi: trunc(40 * 200 / 25.4) = 314, trunc(36 * 200 / 25.4) = 283.
    ASSERT_EQ(png.width, 314u);
    // The sizes are fatal checks because the loops below index both images with the PNG's width
    // and height; a smaller seal image would be read beyond its end.
    ASSERT_EQ(png.height, 283u);
    ASSERT_EQ(seal.width, 314);
    ASSERT_EQ(seal.height, 283);
    ASSERT_TRUE(png.hasPhys);
    EXPECT_EQ(png.physUnit, PNG_RESOLUTION_METER);
    EXPECT_EQ(png.xPerMetre, 7874u);  // 200 dpi
    EXPECT_EQ(png.yPerMetre, 7874u);

    // Differences are counted and checked once. The picture has 314 * 283 = 88862 pixels, and an
    // expectation for each would bury the result in messages.
    std::size_t mismatches = 0, inked = 0;
    for (uint32_t y = 0; y < png.height; ++y) {
        for (uint32_t x = 0; x < png.width; ++x) {
            const uint8_t* p = png.pixel(x, y);
            // The library's image is bottom-up: picture row y is memory row height - 1 - y.
            const uint8_t ink = seal.pixels[(png.height - 1 - y) * stride(seal.width) + x];
            // The colour has to be the seal's even where the alpha is 0, so paper is a transparent
            // pixel of the seal colour and not of black or white.
            if (p[0] != 0x10 || p[1] != 0x20 || p[2] != 0xC0 || p[3] != ink) ++mismatches;
            if (ink == 255) ++inked;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // Two empty pictures would agree too; this makes sure that there is a seal to compare.
    EXPECT_GT(inked, 1000u);
    // The border runs through the middle of the top row's neighbourhood; the corners are paper.
    EXPECT_EQ(png.pixel(0, 0)[3], 0);
    // Column 157 is the middle of 314. A border of 1.2 mm at 200 dpi is about 9 pixels thick, so
    // the third row from the top lies well inside it there, while the corner pixel is outside the
    // curve.
    EXPECT_EQ(png.pixel(157, 2)[3], 255);

    // The file is the library's encoding of the same seal, byte for byte:
    // one encoder for the command and the interface.
    std::vector<uint8_t> rows(static_cast<std::size_t>(seal.width) * seal.height);
    for (int32_t y = 0; y < seal.height; ++y) {
        // Turns the memory layout into the one described by the image below: row 0 of the copy is
        // the last row in memory, and the two padding bytes of each 316-byte row are left behind,
        // because the stride given there is the plain width of 314.
        std::memcpy(&rows[static_cast<std::size_t>(y) * seal.width],
                    seal.pixels + static_cast<std::size_t>(seal.height - 1 - y) * stride(seal.width), seal.width);
    }
    // This interface takes the colour as red, green, blue: 0x1020C0, where MakeSeal's COLORREF for
    // the same blue is 0xC02010.
    const kelvarion_image image{static_cast<uint32_t>(seal.width), static_cast<uint32_t>(seal.height),
                                static_cast<size_t>(seal.width), KELVARION_FORMAT_INK, 0x1020C0, seal.dpi, rows.data()};
    kelvarion_context* context = nullptr;
    ASSERT_EQ(kelvarion_context_create(&context), KELVARION_OK);
    uint8_t* encoded = nullptr;
    size_t encodedSize = 0;
    ASSERT_EQ(kelvarion_image_encode(context, &image, KELVARION_FILE_PNG, &encoded, &encodedSize), KELVARION_OK);
    // The encoded bytes are copied into a string for the comparison, before the buffer goes back
    // to the library with kelvarion_bytes_free.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(encoded), encodedSize) == readBytes(path("seal.png")));
    kelvarion_bytes_free(encoded);
    kelvarion_context_free(context);

    // Standard output carries the same PNG.
    const ToolRun toStdout = run({"render", "-c", "seal.json", "-o", "-"});
    EXPECT_RUN_OK(toStdout);
    EXPECT_TRUE(toStdout.out == readBytes(path("seal.png")));
}

// The same path is written three times while a second hard link watches: with a write that fails,
// with the default replacement, and with --keep-links. The resolution differs from run to run, so
// a file that was written can be told from one that was not.
TEST_F(KelvarionCommand, AnOutputWithSeveralNamesIsNeverLost) {
    EXPECT_RUN_OK(run({"render", "--preset", "company", "--sample", "-o", "seal.png"}));
    const std::string first = readBytes(path("seal.png"));
    fs::create_hard_link(path("seal.png"), path("copy.png"));

    // A full disk (files may not pass 4096 bytes): both names keep the old
    // image, and the message names the path and the cause.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // privileges can lower that one but never raise it again, and the limit has to be lifted after
    // the run.
    const rlimit small{4096, saved.rlim_max};
    // Passing the limit normally kills a process with SIGXFSZ. An ignored signal stays ignored in
    // the child after exec, so its write fails with "File too large" instead and the command gets
    // the chance to report it.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Drawn at 600 dpi so that the PNG is larger than the 4096 bytes allowed. The limit also holds
    // for the files run() writes itself, which stay far below it here: an empty input and a short
    // message.
    const ToolRun full = run({"render", "--preset", "company", "--sample", "--dpi", "600", "-o", "seal.png"});
    // Lifted before the first check, so that the limit and the ignored signal do not reach the
    // test's own output or the runs that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_NE(full.err.find("cannot write \"seal.png\": File too large"), std::string::npos) << full.err;
    EXPECT_TRUE(readBytes(path("seal.png")) == first);
    EXPECT_TRUE(readBytes(path("copy.png")) == first);
    // A failed write must not leave a half-written temporary file beside the two names.
    EXPECT_EQ(workFiles(), (std::set<std::string>{"copy.png", "seal.png"}));

    // By default the name gets the new image, and the command says that the
    // other name keeps the old one.
    const ToolRun replaced = run({"render", "--preset", "company", "--sample", "--dpi", "200", "-o", "seal.png"});
    EXPECT_RUN_OK(replaced);
    EXPECT_NE(replaced.err.find("the other name keeps the old file"), std::string::npos) << replaced.err;
    EXPECT_NE(replaced.err.find("--keep-links"), std::string::npos) << replaced.err;
    EXPECT_TRUE(readBytes(path("copy.png")) == first);
    EXPECT_FALSE(readBytes(path("seal.png")) == first);

    // --keep-links: every name gets it.
    fs::remove(path("copy.png"));
    // The default replacement above gave seal.png a file of its own, so the pair has to be linked
    // anew before --keep-links can be tried on it.
    fs::create_hard_link(path("seal.png"), path("copy.png"));
    const ToolRun kept =
        run({"render", "--preset", "company", "--sample", "--dpi", "150", "--keep-links", "-o", "seal.png"});
    EXPECT_RUN_OK(kept);
    EXPECT_EQ(kept.err, "");
    const std::string now = readBytes(path("seal.png"));
    EXPECT_TRUE(readBytes(path("copy.png")) == now);
    // Still one file with two names: the new image went into the existing file. Equal contents
    // alone would also hold for two separate copies.
    EXPECT_EQ(fs::hard_link_count(path("seal.png")), 2u);
    EXPECT_EQ(workFiles(), (std::set<std::string>{"copy.png", "seal.png"}));
}

// Takes the names from the command's own listing, checks that list against the expected one, and
// then renders whatever was listed. A new preset therefore fails here until it is added to the
// list below.
TEST_F(KelvarionCommand, EveryPresetRendersAtItsSize) {
    const ToolRun list = run({"presets"});
    EXPECT_RUN_OK(list);
    std::vector<std::string> names;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        // A preset's line starts in the first column with its name, and its fields follow on
        // indented lines. The name ends at the first space.
        if (line[0] != ' ') names.push_back(line.substr(0, line.find(' ')));  // not a field's line
    }
    const std::vector<std::string> expected = {"company",          "contract",
                                               "finance",          "foreign-invested",
                                               "invoice",          "official-county",
                                               "official-department", "official-province",
                                               "official-state-council", "one-line",
                                               "personal-name"};
    EXPECT_EQ(names, expected);

    // Width and height in millimetres. A preset without an entry here is still drawn; its picture
    // is then measured only against the size in its own description.
    const std::map<std::string, std::pair<double, double>> sizes = {
        {"company", {42, 42}}, {"contract", {42, 42}},         {"finance", {42, 42}},
        {"invoice", {40, 30}}, {"foreign-invested", {45, 30}}, {"official-state-council", {60, 60}},
        {"official-province", {50, 50}}, {"official-county", {45, 45}}, {"official-department", {42, 42}},
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ToolRun shown = run({"presets", name, "--sample"});
        EXPECT_RUN_OK(shown);
        const nlohmann::json seal = nlohmann::json::parse(shown.out);
        if (sizes.count(name) != 0) {
            EXPECT_EQ(seal["width"].get<double>(), sizes.at(name).first);
            EXPECT_EQ(seal["height"].get<double>(), sizes.at(name).second);
        }
        EXPECT_EQ(seal["colour"], "#FF0000");
        EXPECT_FALSE(seal["text1"].get<std::string>().empty());

        EXPECT_RUN_OK(run({"render", "--preset", name, "--sample", "-o", name + ".png"}));
        Png png;
        ASSERT_TRUE(decodePng(readBytes(path(name + ".png")), png));
        const uint32_t dpi = seal["dpi"].get<uint32_t>();
        // The same truncation as for any seal: 42 mm at 300 dpi is 42 * 11.811 = 496.06, so 496
        // pixels. The resolution is read from the preset's description and not assumed here.
        EXPECT_EQ(png.width, static_cast<uint32_t>(seal["width"].get<double>() * (dpi / 25.4)));
        EXPECT_EQ(png.height, static_cast<uint32_t>(seal["height"].get<double>() * (dpi / 25.4)));
        std::size_t full = 0;
        bool onlyRed = true, onlyLevels = true;
        for (std::size_t i = 0; i < png.rgba.size(); i += 4) {
            onlyRed = onlyRed && png.rgba[i] == 255 && png.rgba[i + 1] == 0 && png.rgba[i + 2] == 0;
            const uint8_t a = png.rgba[i + 3];
            // Ink comes in quarters, 0, 64, 128, 192, with 255 in place of 256 for full ink.
            // Another value would mean that the alpha had been smoothed or rescaled on its way
            // into the file.
            onlyLevels = onlyLevels && (a == 0 || a == 64 || a == 128 || a == 192 || a == 255);
            full += a == 255;
        }
        EXPECT_TRUE(onlyRed);
        EXPECT_TRUE(onlyLevels);
        // There are four bytes to a pixel, so this asks for more than one pixel in twenty at full
        // ink.
        EXPECT_GT(full, png.rgba.size() / 4 / 20) << "too little ink for a seal";
    }
}

TEST_F(KelvarionCommand, DrawsEveryPresetAsTheLibraryInterfaceDoes) {
    // The presets are the library's, and the star is drawn at the emblem's
    // size by both: each pixel's alpha is the interface's ink level.
    kelvarion_context* context = nullptr;
    ASSERT_EQ(kelvarion_context_create(&context), KELVARION_OK);
    // The library is asked for its presets by index until it answers null, so this covers what the
    // library has, without a list of names in the test.
    for (std::size_t i = 0; const kelvarion_preset* preset = kelvarion_preset_at(i); ++i) {
        SCOPED_TRACE(preset->name);
        const std::string name = preset->name;
        EXPECT_RUN_OK(run({"render", "--preset", name, "--sample", "-o", name + ".png"}));
        Png png;
        ASSERT_TRUE(decodePng(readBytes(path(name + ".png")), png));
        kelvarion_seal* seal = nullptr;
        // No fields are passed; the flag fills in the sample texts, as --sample does for the
        // command just run.
        ASSERT_EQ(kelvarion_seal_preset(context, preset->name, nullptr, KELVARION_PRESET_SAMPLES, &seal), KELVARION_OK);
        kelvarion_image* image = nullptr;
        ASSERT_EQ(kelvarion_render(context, seal, KELVARION_FORMAT_INK, &image), KELVARION_OK)
            << kelvarion_context_message(context);
        // Fatal, because the loops read both images with the interface's width and height.
        ASSERT_EQ(png.width, image->width);
        ASSERT_EQ(png.height, image->height);
        std::size_t mismatches = 0;
        for (uint32_t y = 0; y < image->height; ++y) {
            // Both images have their top row first, so no row is turned round as it is for
            // MakeSeal's memory. The image's own stride is used, which may be larger than its
            // width.
            for (uint32_t x = 0; x < image->width; ++x) mismatches += png.pixel(x, y)[3] != image->pixels[y * image->stride + x];
        }
        EXPECT_EQ(mismatches, 0u);
        // The image and the seal belong to this turn of the loop and are released in it; the
        // context serves all turns and is released last.
        kelvarion_image_free(image);
        kelvarion_seal_free(seal);
    }
    kelvarion_context_free(context);
}

// A name in any script an installed font has is drawn, as the library's
// interface draws it for the same preset fields.
TEST_F(KelvarionCommand, NamesInAnyScriptAreDrawnAsTheInterfaceDrawsThem) {
    kelvarion_context* context = nullptr;
    ASSERT_EQ(kelvarion_context_create(&context), KELVARION_OK);
    // Korean, accented Latin, Greek and Chinese in turn. The output name is the same each time,
    // and the run just before the comparison has to succeed, so the file read is the one for this
    // name.
    for (const char* name : {"한국회사", "Société Générale Zürich", "Ελληνική Εταιρεία", "北京星河科技有限公司"}) {
        SCOPED_TRACE(name);
        EXPECT_RUN_OK(run({"render", "--preset", "company", "--name", name, "--code", "1", "-o", "k.png"}));
        // Field names and values alternate and a null ends the list. They match the --name and
        // --code options of the run above.
        const char* fields[] = {"name", name, "code", "1", nullptr};
        kelvarion_seal* seal = nullptr;
        ASSERT_EQ(kelvarion_seal_preset(context, "company", fields, 0, &seal), KELVARION_OK);
        uint8_t* data = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(kelvarion_render_encode(context, seal, KELVARION_FILE_PNG, &data, &size, nullptr), KELVARION_OK)
            << kelvarion_context_message(context);
        // Whole files are compared, so the texts, the fonts chosen and the PNG encoding all have
        // to agree.
        EXPECT_TRUE(readBytes(path("k.png")) == std::string(reinterpret_cast<const char*>(data), size));
        kelvarion_bytes_free(data);
        kelvarion_seal_free(seal);
    }
    kelvarion_context_free(context);
}

// ---- Preset fields ---------------------------------------------------------

TEST_F(KelvarionCommand, PresetFieldsGoToThePresetsTexts) {
    // The same option names the same thing in every preset: each render is
    // the seal of the plain text options.
    struct Case {
        // named gives the texts by what they mean in this preset, plain by the text slots they end
        // up in. Both lists are added to the same preset and must lead to the same picture.
        std::string preset;
        std::vector<std::string> named;
        std::vector<std::string> plain;
    };
    // Some slots are filled without being named: a contract seal without --title gets the preset's
    // own 合同专用章, and the invoice title is always 发票专用章 in these cases. The personal-name seal
    // splits its name after the second character: 张三丰印 becomes 张三 and 丰印, and 王五印 becomes 王五 and
    // 印.
    const std::vector<Case> cases = {
        {"company", {"--name", "上海测试有限公司", "--code", "3101"}, {"--text1", "上海测试有限公司", "--text3", "3101"}},
        {"contract", {"--name", "上海测试有限公司"}, {"--text1", "上海测试有限公司", "--text2", "合同专用章"}},
        {"contract", {"--name", "上海测试有限公司", "--title", "销售专用章"},
         {"--text1", "上海测试有限公司", "--text2", "销售专用章"}},
        {"invoice", {"--name", "上海测试有限公司", "--tax-number", "913101"},
         {"--text1", "上海测试有限公司", "--text2", "913101", "--text3", "发票专用章"}},
        {"foreign-invested", {"--name", "测试贸易有限公司", "--english-name", "TEST TRADING"},
         {"--text1", "测试贸易有限公司", "--text3", "TEST TRADING"}},
        {"personal-name", {"--name", "张三丰印"}, {"--text1", "张三", "--text2", "丰印"}},
        {"personal-name", {"--name", "王五印"}, {"--text1", "王五", "--text2", "印"}},
        {"one-line", {"--title", "银行付讫"}, {"--text1", "银行付讫"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset + " " + c.named[1]);
        std::vector<std::string> named = {"render", "--preset", c.preset, "-o", "named.png"};
        named.insert(named.end(), c.named.begin(), c.named.end());
        std::vector<std::string> plain = {"render", "--preset", c.preset, "-o", "plain.png"};
        plain.insert(plain.end(), c.plain.begin(), c.plain.end());
        EXPECT_RUN_OK(run(named));
        EXPECT_RUN_OK(run(plain));
        // The two files are overwritten in each turn. Equality of the bytes leaves room for no
        // difference in size, font or placement between the two ways of asking.
        EXPECT_TRUE(readBytes(path("named.png")) == readBytes(path("plain.png")));
    }
}

TEST_F(KelvarionCommand, SampleTextsOnlyWhenAskedFor) {
    // Without --sample a field not given is empty, and the command says so.
    ToolRun r = run({"render", "--preset", "invoice", "--name", "上海测试有限公司", "-o", "a.png"});
    EXPECT_RUN_OK(r);
    // The warning has to name the field that is missing, and the next check makes sure that the
    // field that was given is not mentioned.
    EXPECT_NE(r.err.find("warning: the invoice preset's --tax-number"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("--name"), std::string::npos) << r.err;
    EXPECT_RUN_OK(run({"render", "--preset", "invoice", "--text1", "上海测试有限公司", "--text3", "发票专用章",
                       "-o", "b.png"}));
    // The plain options leave out text2, so the picture without a tax number is exactly the one
    // with that slot empty.
    EXPECT_TRUE(readBytes(path("a.png")) == readBytes(path("b.png")));
    // An optional field (the code) is not worth a warning.
    r = run({"render", "--preset", "company", "--name", "上海测试有限公司", "-o", "c.png"});
    // Nothing at all may be printed here, so this also fails on a warning about something else,
    // such as a font or the layout.
    EXPECT_EQ(r.err, "");

    // --sample fills in only the fields that were not given.
    EXPECT_RUN_OK(run({"render", "--preset", "invoice", "--sample", "--name", "上海测试有限公司", "-o", "d.png"}));
    EXPECT_RUN_OK(run({"render", "--preset", "invoice", "--text1", "上海测试有限公司", "--text2", "91110108MA01A2B3C4",
                       "-o", "e.png"}));
    EXPECT_TRUE(readBytes(path("d.png")) == readBytes(path("e.png")));

    // `presets` shows each preset's fields and samples; `presets NAME` leaves the samples out.
    const std::string list = run({"presets"}).out;
    // Matched with its exact columns, so a change to the wording, the padding or the sample in the
    // listing has to be made here as well.
    EXPECT_NE(list.find("    --tax-number    the taxpayer identification number, across the middle; sample: "
                        "91110108MA01A2B3C4\n"),
              std::string::npos)
        << list;
    // Tells two kinds of text apart: the tax number is a sample and stays empty without --sample,
    // while the title 发票专用章 belongs to the preset and is there in either case.
    EXPECT_EQ(nlohmann::json::parse(run({"presets", "invoice"}).out)["text2"], "");
    EXPECT_EQ(nlohmann::json::parse(run({"presets", "invoice"}).out)["text3"], "发票专用章");
    EXPECT_EQ(nlohmann::json::parse(run({"presets", "invoice", "--sample"}).out)["text2"], "91110108MA01A2B3C4");
}

TEST_F(KelvarionCommand, PresetFieldMistakes) {
    // A description that is acceptable in itself, so that the cases using it fail over the named
    // option and not over the file.
    writeBytes(path("seal.json"), R"({"width": 40, "height": 40})");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A mistake in the arguments exits with 2. The message speaks of the thing the user typed
    // where it can: broken UTF-8 is reported for --name, while a character without a font is
    // reported for text1, the slot the name went into.
    const std::vector<Case> cases = {
        {{"--preset", "company", "--tax-number", "9131"},
         "--tax-number: the preset \"company\" has no such field (its fields are --name, --code)"},
        {{"-c", "seal.json", "--name", "上海"}, "--name: the named fields come with a --preset"},
        {{"--preset", "company", "--name", "上海", "--text1", "北京"},
         "--name and --text1 both give text1 of the preset \"company\""},
        {{"-c", "seal.json", "--sample"}, "--sample: only a --preset has sample texts"},
        {{"--preset", "company", "--name", "上海\u0378"}, "text1: no installed font has U+0378"},
        {{"--preset", "personal-name", "--name", "李\xff"}, "--name: the text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "seal.png"});
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Not one of the refused renders may have left its output; only the file written by the test
    // remains.
    EXPECT_EQ(workFiles(), std::set<std::string>{"seal.json"});
}

// ---- Layout check ------------------------------------------------------------

TEST_F(KelvarionCommand, PresetsPassTheLayoutCheck) {
    for (const char* preset : {"company", "contract", "finance", "invoice", "foreign-invested", "one-line",
                               "personal-name"}) {
        SCOPED_TRACE(preset);
        // With --strict a layout problem means exit code 1, so the success checked next already
        // says there is none. The search for "layout:" adds that none was mentioned either.
        const ToolRun r = run({"render", "--preset", preset, "--sample", "--strict", "-o", "seal.png"});
        EXPECT_RUN_OK(r);
        // (The invoice preset's 仿宋 is said to stand in: not a layout matter.)
        EXPECT_EQ(r.err.find("layout:"), std::string::npos) << r.err;
    }
}

TEST_F(KelvarionCommand, LayoutProblemsAreReported) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The numbers in the messages follow from the company seal's 42 mm: a quarter of it is 10.5
    // mm, and an offset of 25 mm is more than the radius of 21 mm, so no arc is left. Twelve
    // characters have eleven neighbouring pairs, all of which overlap in the first case.
    const std::vector<Case> cases = {
        // 42 mm, 240 degrees: eleven characters of 5.6 mm stand apart, twelve touch.
        {{"--preset", "company", "--name", "北京星河科技有限公司测试"},
         "layout: text1: 11 pairs of characters overlap (the first: \"北\" and \"京\")"},
        {{"--preset", "company", "--sample", "--text1Offset", "25"},
         "layout: text1 lies outside the seal: text1Offset 25 mm leaves its arc no room inside the border"},
        {{"--preset", "company", "--sample", "--text1Offset", "-0.8"}, "layout: text1 runs into the border"},
        {{"--preset", "company", "--sample", "--borderWidth", "30"},
         "layout: the border (borderWidth 30 mm) is wider than a quarter of the seal (10.5 mm)"},
        {{"--preset", "company", "--sample", "--emblemSize", "100"},
         "layout: the emblem (emblemSize 100 mm) is larger than the space inside the border"},
        {{"--preset", "company", "--sample", "--text3ArcAngle", "20"}, "layout: text3: 12 pairs of characters overlap"},
        // The tax number given as the invoice seal's title: too wide for the
        // oval, it runs into the name.
        {{"--preset", "invoice", "--sample", "--text3", "91110108MA01A2B3C4"}, "layout: text1 and text3 overlap"},
        {{"--preset", "invoice", "--sample", "--text3Offset", "-3"}, "layout: text2 and text3 overlap"},
        {{"--preset", "one-line", "--title", "现金收讫现金收讫"}, "layout: text1 runs outside the seal"},
        {{"--preset", "personal-name", "--name", "欧阳明远之印"}, "layout: text1 runs outside the seal"},
        {{"--preset", "personal-name", "--sample", "--text1Offset", "1.5"}, "layout: text1 runs into the border"},
        {{"--shape", "triangle", "--width", "40", "--height", "35", "--borderWidth", "1", "--text1", "测试",
          "--text1CharWidth", "20", "--text1CharHeight", "5"},
         "layout: text1 runs outside the seal"},
        {{"--shape", "diamond", "--width", "40", "--height", "24", "--borderWidth", "1", "--text2", "测试测试",
          "--text2CharWidth", "6", "--text2CharHeight", "6", "--barHeight", "4"},
         "layout: text2 runs outside the seal at character 1 (\"测\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"render", "-o", "seal.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Reported, and drawn all the same.
        const ToolRun r = run(args);
        EXPECT_RUN_OK(r);
        EXPECT_NE(r.err.find("kelvarion: warning: " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(workFiles(), std::set<std::string>{"seal.png"});
        // Removed so that the empty directory after the strict run really shows that nothing was
        // written, and not that an old file was kept.
        fs::remove(path("seal.png"));
        // --strict: exit 1 and no file.
        args.push_back("--strict");
        const ToolRun strict = run(args);
        EXPECT_EQ(strict.exitCode, 1);
        EXPECT_NE(strict.err.find(c.message), std::string::npos) << strict.err;
        EXPECT_NE(strict.err.find("(--strict): nothing was written"), std::string::npos) << strict.err;
        EXPECT_TRUE(workFiles().empty());
    }
    // --fit has nothing to fit in other shapes, and says so.
    EXPECT_NE(run({"render", "--preset", "one-line", "--fit", "-o", "seal.png"}).err.find(
                  "--fit: only a round seal has arc texts to fit; the rectangle-one-line seal is drawn as given"),
              std::string::npos);
    fs::remove(path("seal.png"));
    // Eleven characters do not touch.
    EXPECT_EQ(run({"render", "--preset", "company", "--name", "北京星河科技有限公司测", "-o", "seal.png"}).err, "");
    // template save runs the check too.
    const ToolRun save = run({"template", "save", "x", "--preset", "company", "--sample", "--borderWidth", "30",
                              "--strict"});
    // The strict check comes before the store is touched: not even an empty store file may exist
    // afterwards.
    EXPECT_EQ(save.exitCode, 1);
    EXPECT_FALSE(fs::exists(storePath()));
}

TEST_F(KelvarionCommand, FitKeepsNamesOfAnyLengthReadable) {
    // Written in characters of three bytes each in UTF-8. The lambda below cuts by bytes, so a
    // character of another length in this text would put a cut in the middle of a character.
    const std::string name = "北京星河科技有限公司测试印章制作中心上海分部广州分公司深圳分公司天津分公司";
    const auto first = [&](std::size_t characters) { return name.substr(0, characters * 3); };  // 3 bytes each
    for (const char* preset : {"company", "contract", "finance", "invoice", "foreign-invested"}) {
        for (const std::size_t length : {2u, 5u, 12u, 19u, 30u, 40u}) {
            SCOPED_TRACE(std::string(preset) + ", " + std::to_string(length) + " characters");
            // The three options work together: --name replaces one sample, --fit adapts the
            // characters and the arc, and --strict turns any remaining overlap into a failure.
            const ToolRun r = run({"render", "--preset", preset, "--sample", "--name", first(length), "--fit",
                                   "--strict", "-o", "seal.png"});
            EXPECT_RUN_OK(r);
            EXPECT_EQ(r.err.find("layout:"), std::string::npos) << r.err;
        }
    }
    // A lower arc text is fitted as well.
    EXPECT_RUN_OK(run({"render", "--preset", "foreign-invested", "--sample", "--english-name",
                       "XINGHE INTERNATIONAL TRADING AND TECHNOLOGY CO. LTD.", "--fit", "--strict", "-o", "seal.png"}));

    // What --fit chose is what a template keeps.
    EXPECT_RUN_OK(run({"template", "save", "long", "--preset", "company", "--sample", "--name", first(30), "--fit"}));
    const nlohmann::json stored = nlohmann::json::parse(run({"template", "load", "long"}).out);
    // 5.6 mm characters and an arc of 240 degrees are the preset's own values. A long name has to
    // get narrower characters and a wider arc, and the template must hold these results and not
    // the values before fitting.
    EXPECT_LT(stored["text1CharWidth"].get<double>(), 5.6);
    EXPECT_GT(stored["text1ArcAngle"].get<double>(), 240);
    // The arc may not grow into the lower text: its arc and 40 degrees of space stay free. With a
    // lower arc of 60 degrees the limit would be 360 - 60 - 40 = 260.
    EXPECT_LE(stored["text1ArcAngle"].get<double>(), 360 - stored["text3ArcAngle"].get<double>() - 40);
    // A short name keeps its characters and takes a narrower arc.
    EXPECT_RUN_OK(run({"template", "save", "short", "--preset", "company", "--sample", "--name", first(2), "--fit"}));
    const nlohmann::json shortName = nlohmann::json::parse(run({"template", "load", "short"}).out);
    // Exact comparison of the decimals: the preset's sizes have to come through the store and back
    // into JSON unchanged.
    EXPECT_EQ(shortName["text1CharWidth"].get<double>(), 5.6);
    EXPECT_EQ(shortName["text1CharHeight"].get<double>(), 6.5);
    EXPECT_LT(shortName["text1ArcAngle"].get<double>(), 90);
}

// ---- Emblems --------------------------------------------------------------

// An uncompressed 24-bit BMP of one colour.
std::string solidBmp(int32_t side, uint8_t grey) {
    // A row takes three bytes a pixel and is padded to a multiple of four. With a side of 8 that
    // is 24 bytes without padding; with a side of 5 it is 15, rounded up to 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(side) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(side);
    // The 54 bytes are the two headers, 14 and 40 long. The buffer starts as zeros, so fields not
    // set below are 0, among them the compression, where 0 means none.
    std::string bmp(54 + pixelBytes, '\0');
    // BMP numbers are little-endian; writing them byte by byte gives that order on any machine and
    // needs no alignment.
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // In turn: the file size, where the pixels start, the length of the second header, width,
    // height, one plane, 24 bits a pixel and the size of the pixel data.
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(side));
    put32(22, static_cast<uint32_t>(side));
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, pixelBytes);
    for (uint32_t y = 0; y < static_cast<uint32_t>(side); ++y) {
        // The three colour bytes are equal, so their order does not matter. Padding bytes stay 0.
        for (uint32_t x = 0; x < static_cast<uint32_t>(side) * 3; ++x) bmp[54 + y * rowBytes + x] = static_cast<char>(grey);
    }
    return bmp;
}

// The alpha of the image pixel at (x, y) millimetres from the seal's centre.
uint8_t inkAt(const Png& png, double xmm, double ymm, uint32_t dpi) {
    // Positive values go right and down. In a 30 mm seal at 300 dpi, which is 354 pixels wide, the
    // point (0, -6.5) is column 177 and row 177 - 76.8, cut to 100. The dpi must be that of the
    // picture, and the point must lie inside it, for neither is checked.
    const auto x = static_cast<uint32_t>(png.width / 2.0 + xmm * dpi / 25.4);
    const auto y = static_cast<uint32_t>(png.height / 2.0 + ymm * dpi / 25.4);
    return png.pixel(x, y)[3];
}

TEST_F(KelvarionCommand, StarAndBitmapEmblemsFillTheCentre) {
    // A bare 30 mm circle with a 14 mm emblem and nothing else.
    writeBytes(path("plain.json"), R"({"width": 30, "height": 30, "borderWidth": 1, "emblemSize": 14, "dpi": 300})");
    writeBytes(path("black.bmp"), solidBmp(8, 0));

    EXPECT_RUN_OK(run({"render", "-c", "plain.json", "--emblem", "star", "-o", "star.png"}));
    EXPECT_RUN_OK(run({"render", "-c", "plain.json", "--emblem", "black.bmp", "-o", "square.png"}));
    EXPECT_RUN_OK(run({"render", "-c", "plain.json", "--emblem", "none", "-o", "none.png"}));
    Png star, square, none;
    ASSERT_TRUE(decodePng(readBytes(path("star.png")), star));
    ASSERT_TRUE(decodePng(readBytes(path("square.png")), square));
    ASSERT_TRUE(decodePng(readBytes(path("none.png")), none));

    // The star: its centre and its top point are ink, the corners of its
    // square between the arms are paper.
    EXPECT_EQ(inkAt(star, 0, 0, 300), 255);
    // The emblem is 14 mm, so its square reaches 7 mm from the centre: 6.5 mm up is just inside
    // the top point, and (6, 6) or (-6, -6) is near a corner of the square.
    EXPECT_EQ(inkAt(star, 0, -6.5, 300), 255);
    EXPECT_EQ(inkAt(star, -6, -6, 300), 0);
    EXPECT_EQ(inkAt(star, 6, 6, 300), 0);
    // A black bitmap inks the whole square; without an emblem it is paper.
    EXPECT_EQ(inkAt(square, -6, -6, 300), 255);
    EXPECT_EQ(inkAt(square, 6, 6, 300), 255);
    EXPECT_EQ(inkAt(none, 0, 0, 300), 0);

    // A relative emblem path in a JSON file is taken from the file's directory.
    fs::create_directory(path("sub"));
    writeBytes(path("sub/black.bmp"), solidBmp(8, 0));
    writeBytes(path("sub/seal.json"),
               R"({"width": 30, "height": 30, "borderWidth": 1, "emblemSize": 14, "emblem": "black.bmp"})");
    EXPECT_RUN_OK(run({"render", "-c", "sub/seal.json", "-o", "relative.png"}));
    // The JSON in the subdirectory gives no resolution while plain.json asks for 300, and the PNG
    // records its resolution. Equal files therefore also need a default of 300 dpi.
    EXPECT_TRUE(readBytes(path("relative.png")) == readBytes(path("square.png")));
}

// ---- Templates ------------------------------------------------------------

TEST_F(KelvarionCommand, TemplateSaveLoadRenderGivesTheSameImage) {
    // The picture drawn without any store is the measure for those that come back through a
    // template, a JSON file and a Base64 text.
    EXPECT_RUN_OK(run({"render", "--preset", "company", "--sample", "-o", "direct.png"}));
    EXPECT_RUN_OK(run({"template", "save", "星河公章", "--preset", "company", "--sample"}));
    EXPECT_RUN_OK(run({"template", "save", "invoice", "--preset", "invoice", "--text1", "上海测试有限公司"}));

    EXPECT_RUN_OK(run({"render", "--template", "星河公章", "-o", "stored.png"}));
    EXPECT_TRUE(readBytes(path("stored.png")) == readBytes(path("direct.png")));

    // load gives a JSON description that renders the same seal again.
    EXPECT_RUN_OK(run({"template", "load", "星河公章", "-o", "loaded.json"}));
    EXPECT_RUN_OK(run({"render", "-c", "loaded.json", "-o", "loaded.png"}));
    EXPECT_TRUE(readBytes(path("loaded.png")) == readBytes(path("direct.png")));
    const nlohmann::json loaded = nlohmann::json::parse(readBytes(path("loaded.json")));
    EXPECT_EQ(loaded["text1"], "北京星河科技有限公司");
    EXPECT_EQ(loaded["emblem"], "star");
    const ToolRun invoice = run({"template", "load", "invoice"});
    // The second template makes sure that a load picks the record by name and does not just take
    // the first one.
    EXPECT_EQ(nlohmann::json::parse(invoice.out)["text1"], "上海测试有限公司");

    // list: index and name; previews as 64 x 64 PNGs.
    const ToolRun list = run({"template", "list", "--previews", "previews"});
    EXPECT_RUN_OK(list);
    // Index, name and preview path are separated by tabs, in the order of saving. Previews are
    // named by index, so a template name with characters unfit for a file name makes no trouble.
    EXPECT_EQ(list.out, "0\t星河公章\tpreviews/0.png\n1\tinvoice\tpreviews/1.png\n");
    Png preview;
    ASSERT_TRUE(decodePng(readBytes(path("previews/0.png")), preview));
    EXPECT_EQ(preview.width, 64u);
    EXPECT_EQ(preview.height, 64u);
    EXPECT_EQ(preview.pixel(32, 32)[0], 255);  // the star's centre, in red
    // White has a red value of 255 as well, so it is the low green value that shows ink at this
    // place.
    EXPECT_LT(preview.pixel(32, 32)[1], 128);
    EXPECT_EQ(preview.pixel(0, 0)[1], 255);  // a white corner

    // export / import: the Base64 text carries the seal to another name.
    const ToolRun exported = run({"template", "export", "星河公章"});
    EXPECT_RUN_OK(exported);
    // The extra one is the newline after the text. Passed on as standard input below, it must not
    // disturb the import.
    EXPECT_EQ(exported.out.size(), static_cast<std::size_t>(GetTemplateBase64Size()) + 1);
    EXPECT_RUN_OK(run({"template", "import", "copy", "-"}, exported.out));
    EXPECT_RUN_OK(run({"render", "--template", "copy", "-o", "copy.png"}));
    EXPECT_TRUE(readBytes(path("copy.png")) == readBytes(path("direct.png")));

    // backup / restore: the store comes back as it was backed up.
    EXPECT_RUN_OK(run({"template", "backup", "store.bak"}));
    EXPECT_RUN_OK(run({"template", "save", "later", "--preset", "one-line"}));
    // The added template shows that restore puts the whole store back: had it only merged the
    // backup in, "later" would still be listed afterwards.
    EXPECT_EQ(run({"template", "list"}).out, "0\t星河公章\n1\tinvoice\n2\tcopy\n3\tlater\n");
    EXPECT_RUN_OK(run({"template", "restore", "store.bak"}));
    EXPECT_EQ(run({"template", "list"}).out, "0\t星河公章\n1\tinvoice\n2\tcopy\n");
}

// The store file of the child processes, and a record's name field in it.
constexpr std::size_t kRecordSize = 6132;
// The name is the first field of a record. 256 bytes hold a name of at most 255 and the zero that
// ends it, which is the limit the command reports.
constexpr std::size_t kNameField = 256;

TEST_F(KelvarionCommand, TemplateNamesAreGbkInTheStore) {
    // 星河公章 is stored as its GBK bytes, where a host's LoadFromTemplate looks.
    EXPECT_RUN_OK(run({"template", "save", "星河公章", "--preset", "company"}));
    EXPECT_RUN_OK(run({"template", "save", "host", "--preset", "invoice"}));
    EXPECT_RUN_OK(run({"template", "save", "legacy", "--preset", "one-line"}));
    std::string store = readBytes(storePath());
    // The store is records end to end with nothing before or after them, so record n starts at n
    // times the record size. The lambda below counts on that.
    ASSERT_EQ(store.size(), 3 * kRecordSize);
    // Building the string from c_str() stops at the zero that ends the name, at the very start of
    // the file.
    EXPECT_EQ(std::string(store.c_str()), "\xd0\xc7\xba\xd3\xb9\xab\xd5\xc2");

    // A host's record (GBK 发票专用章) and one an earlier version of the
    // command wrote (UTF-8 旧公章), made by renaming records 1 and 2.
    const auto rename = [&](std::size_t index, const std::string& bytes) {
        // A whole field of zeros is prepared first, so a shorter new name leaves no tail of the
        // old one behind. The change is made in the copy in memory and takes effect only when that
        // is written back.
        std::string field(kNameField, '\0');
        field.replace(0, bytes.size(), bytes);
        store.replace(index * kRecordSize, kNameField, field);
    };
    rename(1, "\xb7\xa2\xc6\xb1\xd7\xa8\xd3\xc3\xd5\xc2");
    rename(2, "旧公章");
    writeBytes(storePath(), store);

    EXPECT_EQ(run({"template", "list"}).out, "0\t星河公章\n1\t发票专用章\n2\t旧公章\n");
    const ToolRun host = run({"template", "load", "发票专用章"});
    EXPECT_RUN_OK(host);
    // The font shows which record was found: 仿宋 is that of the invoice preset saved as record 1.
    // The shape does the same for record 2 further down.
    EXPECT_EQ(nlohmann::json::parse(host.out)["fontFace"], "仿宋");
    const ToolRun legacy = run({"template", "load", "旧公章"});
    EXPECT_RUN_OK(legacy);
    EXPECT_EQ(nlohmann::json::parse(legacy.out)["shape"], "rectangle-one-line");
    EXPECT_RUN_OK(run({"template", "export", "旧公章"}));

    // Saving the legacy name again writes a GBK record, which load finds first.
    EXPECT_RUN_OK(run({"template", "save", "旧公章", "--preset", "company"}));
    // Two records now list as 旧公章. The old one is a rectangle with one line and the new one is
    // round, so the shape tells which of them load took.
    EXPECT_EQ(nlohmann::json::parse(run({"template", "load", "旧公章"}).out)["shape"], "round");
    EXPECT_EQ(run({"template", "list"}).out, "0\t星河公章\n1\t发票专用章\n2\t旧公章\n3\t旧公章\n");

    // A byte that is no GBK lists as "?", and a tab as an escape.
    store = readBytes(storePath());
    rename(0, "a\tb\xff");
    writeBytes(storePath(), store);
    // Ten bytes make up the first line: the index, a real tab as separator, then a, the four
    // characters \x09, b, a question mark and the newline. The tab inside the name is escaped so
    // that it cannot be taken for a separator.
    EXPECT_EQ(run({"template", "list"}).out.substr(0, 10), "0\ta\\x09b?\n");
}

TEST_F(KelvarionCommand, TemplateNameLimitIsCountedInGbk) {
    // 127 ideographs: 254 bytes in GBK (381 in UTF-8) fit; 128 do not.
    std::string fits, tooLong;
    // Each 印 is two bytes in GBK and three in UTF-8, so a limit counted in UTF-8 would already
    // refuse the name that has to fit.
    for (int i = 0; i < 127; ++i) fits += "印";
    tooLong = fits + "印";
    EXPECT_RUN_OK(run({"template", "save", fits, "--preset", "company"}));
    EXPECT_RUN_OK(run({"template", "load", fits}));
    ToolRun r = run({"template", "save", tooLong, "--preset", "company"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the template name: 256 bytes long in GBK; at most 255 fit"), std::string::npos) << r.err;
    r = run({"template", "save", "印😀", "--preset", "company"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the template name: U+1F600 (😀) has no GBK form"), std::string::npos) << r.err;
    // The exit code tells this from a name that is merely absent, which gives 1: a name that
    // cannot be written in GBK is a mistake in the argument.
    EXPECT_EQ(run({"template", "load", "印😀"}).exitCode, 2);  // a name no record can have
    r = run({"template", "save", "", "--preset", "company"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the template name: empty"), std::string::npos) << r.err;
}

TEST_F(KelvarionCommand, SavingAPictureEmblemWarns) {
    writeBytes(path("black.bmp"), solidBmp(8, 0));
    // A warning and not a failure: the template is saved, and the message says what will be
    // lacking when it is used.
    const ToolRun r = run({"template", "save", "picture", "--preset", "company", "--emblem", "black.bmp"});
    EXPECT_RUN_OK(r);
    EXPECT_NE(r.err.find("warning: the template store cannot keep the picture \"black.bmp\""), std::string::npos)
        << r.err;
    // The star is kept by the store, so saving it says nothing.
    EXPECT_EQ(run({"template", "save", "star", "--preset", "company", "--sample"}).err, "");
}

TEST_F(KelvarionCommand, TemplateFailures) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string message;
    };
    // A hundred bytes are not a whole number of records, so this cannot be a store.
    writeBytes(path("odd.dat"), std::string(100, 'x'));
    // Exit code 1 stands for something that could not be found, read or done, and 2 for arguments
    // or input that are wrong in themselves. "QUJD" is well-formed Base64, so the import has to
    // refuse it for its length.
    const std::vector<Case> cases = {
        {{"template", "load", "missing"}, "", 1, "no template named \"missing\""},
        {{"render", "--template", "missing", "-o", "x.png"}, "", 1, "no template named \"missing\""},
        {{"template", "backup", "store.bak"}, "", 1, "no template store"},
        {{"template", "restore", "absent.dat"}, "", 1, "cannot read \"absent.dat\""},
        {{"template", "restore", "odd.dat"}, "", 1, "not a template store"},
        {{"template", "import", "x", "-"}, "QUJD\n", 2, "a template text is 2376 Base64 characters"},
        {{"template", "save", std::string(256, 'n'), "--preset", "company"}, "", 2, "at most 255"},
        {{"template", "save", "x", "--preset", "company", "--template", "y"}, "", 2, "excludes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        const ToolRun r = run(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Neither the picture of the missing template nor the backup of the missing store may have
    // been created.
    EXPECT_EQ(workFiles(), std::set<std::string>{"odd.dat"});
}

// A store call that fails says what stands in its way at the store's path.
TEST_F(KelvarionCommand, StoreFailuresNameThePathAndTheReason) {
    const fs::path directory = storePath().parent_path();
    const std::string store = "\"" + storePath().string() + "\"";
    const std::string dir = "\"" + directory.string() + "\"";
    struct Case {
        const char* what;
        // Puts the obstacle in place right before the run. The functions refer to the local paths
        // above, which live as long as the test does.
        std::function<void()> arrange;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<std::string> save = {"template", "save", "a", "--preset", "company"};
    // The obstacles stand at two places, the store's directory and the store file, and the message
    // has to name the one concerned. Both paths appear in quotes and in full.
    const std::vector<Case> cases = {
        {"a link to nothing for the directory", [&] { fs::create_directory_symlink(directory.parent_path() / "gone", directory); },
         save, dir + " is a link to nothing"},
        {"a file for the directory", [&] { writeBytes(directory, "x"); }, save, dir + " is not a directory"},
        {"a link to nothing for the store",
         [&] {
             fs::create_directory(directory);
             fs::create_symlink(directory.parent_path() / "gone.dat", storePath());
         },
         save, store + " is a link to nothing"},
        {"a directory for the store", [&] { fs::create_directories(storePath()); }, save,
         store + " is not a regular file"},
        {"loading from a directory", [&] { fs::create_directories(storePath()); },
         {"template", "load", "a"}, store + " is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Clears the way for the next case. Where the directory is itself a link, the link is
        // removed and nothing is followed.
        fs::remove_all(directory);
    }

    // A lock that is never let go: the save gives up after its wait.
    EXPECT_RUN_OK(run(save));
    // A flock lock belongs to the open file. With O_CLOEXEC the child does not inherit this
    // descriptor and has to compete for the lock like any other process.
    const int held = ::open(storePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The lock is held for the whole run, so this one takes as long as the command is prepared to
    // wait, ten seconds by its own message.
    const ToolRun busy = run({"template", "save", "b", "--preset", "company"});
    ::close(held);
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.err.find("the template store " + store + " is busy: another process held it for the whole 10 s"),
              std::string::npos)
        << busy.err;
}

// Store calls wait for the lock as long as one writer keeps taking it:
// neither a backup nor a list says "busy" meanwhile, and every list is one
// view of the store (whole names, none twice).
TEST_F(KelvarionCommand, AWriterSavingInALoopNeverMakesTheStoreBusy) {
    EXPECT_RUN_OK(run({"template", "save", "first", "--preset", "company"}));
    const std::string store = storePath().string();
    // Shared between the two threads and therefore atomic: the main thread sets stop and the
    // writer reads it, while saves goes the other way.
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    // The writer uses the library directly, with a context of its own, and so saves far more often
    // than a child process could. If it cannot begin, it returns quietly, and the check that at
    // least one save happened reports it at the end.
    std::thread writer([&] {
        kelvarion_context* context = nullptr;
        if (kelvarion_context_create(&context) != KELVARION_OK) return;
        kelvarion_seal* seal = nullptr;
        const char* fields[] = {"name", "北京星河科技有限公司", nullptr};
        if (kelvarion_seal_preset(context, "company", fields, 0, &seal) == KELVARION_OK) {
            for (int i = 0; !stop; ++i) {
                // Five names, w0 to w4, are saved over and over, so a listing should hold "first"
                // and at most these five however long the loop runs.
                const std::string name = "w" + std::to_string(i % 5);
                if (kelvarion_template_save(context, store.c_str(), name.c_str(), seal) == KELVARION_OK) ++saves;
            }
        }
        kelvarion_seal_free(seal);
        kelvarion_context_free(context);
    });
    int busy = 0, failed = 0, torn = 0;
    for (int i = 0; i < 100; ++i) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"template", "backup", "copy.dat"}, std::vector<std::string>{"template", "list"}}) {
            const ToolRun r = run(args);
            // The comparison adds 1 or 0. Counting lets all hundred rounds run and gives one
            // figure for each kind of trouble.
            busy += r.err.find("busy") != std::string::npos;
            failed += r.exitCode != 0;
            if (args[1] == "list") {
                std::set<std::string> names;
                std::istringstream lines(r.out);
                for (std::string line; std::getline(lines, line);) {
                    const std::string name = line.substr(line.find('\t') + 1);
                    // A line counts as torn when its name was seen before in this listing, or when
                    // it is neither "first" nor a w with one more character. Either would mean
                    // that the list was read while a save was half done.
                    torn += !names.insert(name).second || (name != "first" && (name.size() != 2 || name[0] != 'w'));
                }
            }
        }
    }
    // Before the join, which would otherwise wait for ever for a loop that only ends on this flag.
    stop = true;
    writer.join();
    // Without a single save there was no competition for the lock, and the zeros below would prove
    // nothing.
    EXPECT_GT(saves.load(), 0);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
}

TEST_F(KelvarionCommand, ListThatCannotWriteEveryPreviewWritesNothing) {
    EXPECT_RUN_OK(run({"template", "save", "first", "--preset", "company"}));
    EXPECT_RUN_OK(run({"template", "save", "second", "--preset", "invoice"}));
    // create_directories makes previews as well, and 1.png as a directory within it. Only the
    // second preview meets it, when the first could already have been written.
    fs::create_directories(path("previews/1.png"));  // the second preview's place is taken
    const ToolRun r = run({"template", "list", "--previews", "previews"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write \"previews/1.png\": it is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "a listing cut short";
    std::set<std::string> previews;
    for (const auto& entry : fs::directory_iterator(path("previews"))) previews.insert(entry.path().filename().string());
    // The first preview must not be left behind either: it is all of them or none.
    EXPECT_EQ(previews, std::set<std::string>{"1.png"});
}

// What a command prints and cannot write is a failure, with the cause.
TEST_F(KelvarionCommand, AStandardOutputThatCannotBeWrittenFails) {
    EXPECT_RUN_OK(run({"template", "save", "公章", "--preset", "company", "--sample"}));
    writeBytes(path("strokes.json"), "[[[10, 10], [50, 50]]]");
    // Covers commands that print a listing, JSON, Base64, binary or SVG images, a report and help
    // texts, since each of them has to notice the failed write.
    const std::vector<std::vector<std::string>> commands = {
        {"fonts"},
        {"presets"},
        {"presets", "company"},
        {"template", "list"},
        {"template", "load", "公章"},
        {"template", "export", "公章"},
        {"render", "--preset", "company", "--sample", "-o", "-"},
        {"render", "--preset", "company", "--sample", "-f", "svg", "-o", "-"},
        {"sign", "strokes.json", "--width", "60", "--height", "60", "-o", "-"},
        {"check", "--preset", "company", "--sample", "--rule", "company-1999-25"},
        {"--help"},
        {"render", "--help"},
        {"--version"},
        {"template"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
        // Writes to /dev/full fail as on a full disk. A short text may wait in a buffer until it
        // is flushed, so a command has to flush and look at the outcome before it decides on its
        // exit code.
        const ToolRun r = run(args, "", "/dev/full");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write to standard output: No space left on device"), std::string::npos) << r.err;
    }
}

// ---- Bad input ------------------------------------------------------------

TEST_F(KelvarionCommand, BadInputIsReportedAndLeavesNoFile) {
    struct Case {
        const char* what;
        std::string json;  // written to seal.json when not empty
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Some limits worked out: 400 mm at 2400 dpi is 37795 pixels a side, about 1.43 thousand
    // million bytes and so over 1 GiB, while 0.001 mm is less than a tenth of a pixel even at 2400
    // dpi. A missing or unreadable file exits with 1, a wrong value with 2. Values from the file
    // are reported by their key, and those from the command line by their option.
    const std::vector<Case> cases = {
        {"malformed JSON", R"({"width": 40,})", {"-c", "seal.json"}, 2, "seal.json: malformed JSON"},
        {"not an object", R"([40, 40])", {"-c", "seal.json"}, 2, "expected a JSON object"},
        {"number overflow", R"({"width": 1e400})", {"--preset", "company", "-c", "seal.json"}, 2,
         "seal.json: malformed JSON: number overflow parsing '1e400'"},
        {"unknown key", R"({"widht": 40})", {"--preset", "company", "-c", "seal.json"}, 2, "unknown key \"widht\""},
        {"duplicate key", R"({"width": 30, "height": 30, "width": 50})", {"--preset", "company", "-c", "seal.json"}, 2,
         "seal.json: duplicate key \"width\""},
        {"text for a number", R"({"width": "40"})", {"--preset", "company", "-c", "seal.json"}, 2,
         "seal.json: width: expected a number"},
        {"negative size", R"({"borderWidth": -1})", {"--preset", "company", "-c", "seal.json"}, 2,
         "borderWidth: -1 is out of range"},
        {"negative size option", "", {"--preset", "company", "--text1CharHeight=-2"}, 2, "--text1CharHeight: -2"},
        {"not a number", "", {"--preset", "company", "--width", "wide"}, 2, "--width: \"wide\" is not a number"},
        {"dpi 0", "", {"--preset", "company", "--dpi", "0"}, 2, "--dpi: 0 is out of range"},
        {"dpi above 2400", R"({"dpi": 2401})", {"--preset", "company", "-c", "seal.json"}, 2, "dpi: 2401 is out of range"},
        {"dpi past 64 bits", R"({"dpi": 18446744073709551615})", {"--preset", "company", "-c", "seal.json"}, 2,
         "dpi: 18446744073709551615 is out of range"},
        {"shape code past a double's whole numbers", R"({"shape": 1e20})", {"--preset", "company", "-c", "seal.json"},
         2, "shape: 1e+20 is out of range"},
        {"more than 1 GiB", "", {"--preset", "company", "--width", "400", "--height", "400", "--dpi", "2400"}, 2,
         "more than 1 GiB"},
        {"less than a pixel", "", {"--preset", "company", "--width", "0.001"}, 2, "less than one pixel"},
        {"no size", "", {}, 2, "width: 0 mm is less than one pixel"},
        {"angle", "", {"--preset", "company", "--text1ArcAngle", "400"}, 2, "--text1ArcAngle: 400 is out of range"},
        {"a character no font has", R"({"text3": "一\u0378"})", {"--preset", "company", "-c", "seal.json"}, 2,
         "text3: no installed font has U+0378"},
        {"text too long", "", {"--preset", "company", "--text2", std::string(256, 'x')}, 2, "at most 255 fit"},
        {"zero character", R"({"text1": "北京\u0000公司"})", {"--preset", "company", "-c", "seal.json"}, 2,
         "seal.json: text1: the text holds the character U+0000"},
        {"zero character in a path", R"({"emblem": "seal.json\u0000.bmp"})", {"--preset", "company", "-c", "seal.json"},
         2, "seal.json: emblem: the text holds the character U+0000"},
        {"unknown shape", "", {"--preset", "company", "--shape", "hexagon"}, 2, "unknown shape \"hexagon\""},
        {"shape code", R"({"shape": 9})", {"--preset", "company", "-c", "seal.json"}, 2, "shape: 9 is out of range"},
        {"unknown colour", "", {"--preset", "company", "--colour", "#12345"}, 2, "unknown colour \"#12345\""},
        {"unknown preset", "", {"--preset", "stamp"}, 2, "unknown preset \"stamp\""},
        {"unknown option", "", {"--preset", "company", "--widht", "3"}, 2, "--widht"},
        {"missing config", "", {"-c", "absent.json"}, 1, "cannot read \"absent.json\""},
        {"missing emblem", "", {"--preset", "company", "--emblem", "absent.bmp"}, 1, "no such file \"absent.bmp\""},
        {"emblem not a BMP", "not a bitmap", {"--preset", "company", "--emblem", "seal.json"}, 1,
         "cannot read \"seal.json\" (not an uncompressed BMP"},
        {"unknown format", "", {"--preset", "company", "--format", "gif"}, 2, "--format: unknown format \"gif\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without JSON need no file, and the loop removes the file at the end of each turn,
        // so none inherits that of the case before.
        if (!c.json.empty()) writeBytes(path("seal.json"), c.json);
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "seal.png"});
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Checked by itself first, so that a failure says whether the picture or some other file
        // was left.
        EXPECT_EQ(workFiles().count("seal.png"), 0u);
        fs::remove(path("seal.json"));
        EXPECT_TRUE(workFiles().empty()) << "a file was left behind";
    }
}

TEST_F(KelvarionCommand, UnwritableOutputKeepsWhatWasThere) {
    // A directory that does not exist, a directory in place of the file.
    ToolRun r = run({"render", "--preset", "company", "-o", "absent/seal.png"});
    EXPECT_EQ(r.exitCode, 1);
    // The reason is that of the system, for the path as the user gave it and not for some
    // temporary file next to it.
    EXPECT_NE(r.err.find("cannot write \"absent/seal.png\": No such file or directory"), std::string::npos) << r.err;
    fs::create_directory(path("dir.png"));
    r = run({"render", "--preset", "company", "-o", "dir.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("it is a directory"), std::string::npos) << r.err;
    fs::remove(path("dir.png"));

    // A failed render does not touch an existing file of that name.
    writeBytes(path("seal.png"), "earlier");
    // The seal cannot be drawn for lack of its emblem, so the output must not have been opened or
    // emptied by the time that is found out.
    r = run({"render", "--preset", "company", "--emblem", "absent.bmp", "-o", "seal.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(readBytes(path("seal.png")), "earlier");
    EXPECT_RUN_OK(run({"render", "--preset", "company", "-o", "seal.png"}));
    EXPECT_NE(readBytes(path("seal.png")), "earlier");
    // Only the output itself remains, after a success as after the failures.
    EXPECT_EQ(workFiles(), std::set<std::string>{"seal.png"});
}

// Every kind of thing an output path can name: what is there afterwards,
// and where the PNG went.
TEST_F(KelvarionCommand, OutputPathsAreWrittenAsCpWrites) {
    // The picture to look for at the end of every kind of path below. The renders use the same
    // arguments apart from the output name, so their bytes are equal.
    EXPECT_RUN_OK(run({"render", "--preset", "one-line", "-o", "expected.png"}));
    const std::string png = readBytes(path("expected.png"));
    const std::vector<std::string> args = {"render", "--preset", "one-line", "-o"};
    const auto render = [&](const std::string& output) {
        std::vector<std::string> a = args;
        a.push_back(output);
        return run(a);
    };
    // Follows links, so for a link it gives the permissions of the target. The mask keeps the
    // permission bits and drops the file type.
    const auto modeOf = [](const fs::path& p) {
        struct stat s {};
        EXPECT_EQ(stat(p.c_str(), &s), 0) << p;
        return s.st_mode & 07777;
    };

    // A new file: the umask's permissions. The child inherits this umask.
    const mode_t mask = umask(027);
    EXPECT_RUN_OK(render("new.png"));
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(modeOf(path("new.png")), 0640u);
    // Restored before the next files are made, which should not get the narrower permissions.
    umask(mask);

    // A regular file keeps its permissions.
    writeBytes(path("regular.png"), "old");
    // An unusual set of permissions, chosen apart from the write so that the umask has no part in
    // it. A file newly made in its place with default permissions would not have it.
    chmod(path("regular.png").c_str(), 0604);
    EXPECT_RUN_OK(render("regular.png"));
    EXPECT_TRUE(readBytes(path("regular.png")) == png);
    EXPECT_EQ(modeOf(path("regular.png")), 0604u);

    // A file this process may not write is left alone, as cp leaves it;
    // root may write it, and replaces it keeping its permissions.
    writeBytes(path("readonly.png"), "old");
    chmod(path("readonly.png").c_str(), 0444);
    const ToolRun readOnly = render("readonly.png");
    // Root passes over permission bits, so the same run has another outcome there. The test
    // accepts either, depending on who runs it.
    if (geteuid() == 0) {
        EXPECT_RUN_OK(readOnly);
        EXPECT_TRUE(readBytes(path("readonly.png")) == png);
        EXPECT_EQ(modeOf(path("readonly.png")), 0444u);
    } else {
        EXPECT_EQ(readOnly.exitCode, 1);
        EXPECT_NE(readOnly.err.find("cannot write \"readonly.png\": Permission denied"), std::string::npos);
        EXPECT_EQ(readBytes(path("readonly.png")), "old");
    }

    // A symbolic link (to a link, relative, into another directory) stays a
    // link; its target is replaced and keeps its permissions.
    fs::create_directory(path("sub"));
    writeBytes(path("sub/target.png"), "old");
    chmod(path("sub/target.png").c_str(), 0600);
    fs::create_symlink("sub/target.png", path("link1.png"));
    fs::create_symlink("link1.png", path("link2.png"));
    // The name leads through two links to a file in another directory. Replacing what the name
    // itself denotes would turn link2.png into a plain file and leave the target old.
    EXPECT_RUN_OK(render("link2.png"));
    EXPECT_TRUE(fs::is_symlink(path("link1.png")) && fs::is_symlink(path("link2.png")));
    EXPECT_TRUE(readBytes(path("sub/target.png")) == png);
    EXPECT_EQ(modeOf(path("sub/target.png")), 0600u);
    std::set<std::string> sub;
    for (const auto& e : fs::directory_iterator(path("sub"))) sub.insert(e.path().filename().string());
    EXPECT_EQ(sub, std::set<std::string>{"target.png"}) << "a temporary file was left beside the target";

    // A dangling link gets its target created.
    fs::create_symlink("sub/created.png", path("dangling.png"));
    EXPECT_RUN_OK(render("dangling.png"));
    EXPECT_TRUE(fs::is_symlink(path("dangling.png")));
    EXPECT_TRUE(readBytes(path("sub/created.png")) == png);

    // A hard link: the name gets the new seal, the other name keeps the old
    // file (AnOutputWithSeveralNamesIsNeverLost has the rest).
    writeBytes(path("first.png"), "old");
    fs::create_hard_link(path("first.png"), path("second.png"));
    EXPECT_RUN_OK(render("second.png"));
    // Back to one name: second.png has become a file of its own and was not written through.
    EXPECT_EQ(fs::hard_link_count(path("first.png")), 1u);
    EXPECT_TRUE(readBytes(path("second.png")) == png);
    EXPECT_EQ(readBytes(path("first.png")), "old");

    // A FIFO with a reader gets the PNG through it and stays a FIFO.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO waits for the other side, so the reader has to run beside the child.
    // readBytes returns when the command closes its end.
    std::thread reader([&] { received = readBytes(path("pipe")); });
    EXPECT_RUN_OK(render("pipe"));
    // The thread writes to received, so the text may be looked at only after it has ended.
    reader.join();
    EXPECT_TRUE(received == png);
    EXPECT_TRUE(fs::is_fifo(path("pipe")));

    // Devices are written through: /dev/null takes it, /dev/full reports a full disk.
    EXPECT_RUN_OK(render("/dev/null"));
    // Still a device. A command that put a new file in the place of its output could replace the
    // device itself when run by root.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    const ToolRun full = render("/dev/full");
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("cannot write \"/dev/full\": No space left on device"), std::string::npos) << full.err;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    // A directory, also behind a link, is an error and is left alone.
    fs::create_symlink("sub", path("dirlink"));
    for (const std::string& directory : {std::string("sub"), std::string("dirlink")}) {
        const ToolRun r = render(directory);
        EXPECT_EQ(r.exitCode, 1);
        // The message uses the name that was given, so the link is reported as dirlink and not as
        // the directory behind it.
        EXPECT_NE(r.err.find("cannot write \"" + directory + "\": it is a directory"), std::string::npos) << r.err;
    }
    // A loop of links.
    fs::create_symlink("loop-b", path("loop-a"));
    fs::create_symlink("loop-a", path("loop-b"));
    const ToolRun loop = render("loop-a");
    EXPECT_EQ(loop.exitCode, 1);
    // The system's own words for a chain of links that never ends, which also shows that the
    // command does not follow it for ever.
    EXPECT_NE(loop.err.find("Too many levels of symbolic links"), std::string::npos) << loop.err;

    const std::set<std::string> expected = {"expected.png", "new.png", "regular.png", "readonly.png", "sub", "link1.png",
                                            "link2.png", "dangling.png", "first.png", "second.png", "pipe",
                                            "dirlink", "loop-a", "loop-b"};
    // Everything the test made and nothing more, which also covers temporary files of the failed
    // writes.
    EXPECT_EQ(workFiles(), expected);
}

TEST_F(KelvarionCommand, OptionsOverrideTheFileWhichOverridesThePreset) {
    writeBytes(path("seal.json"), R"({"width": 30, "height": 20, "dpi": 254})");
    // Three sources for one setting: the preset has a height of 42, the file says 20, the option
    // 25. At 254 dpi a millimetre is 10 pixels, so the result shows directly which one was taken.
    EXPECT_RUN_OK(run({"render", "--preset", "company", "-c", "seal.json", "--height", "25", "-o", "s.png"}));
    Png png;
    ASSERT_TRUE(decodePng(readBytes(path("s.png")), png));
    EXPECT_EQ(png.width, 300u);   // 30 mm at 254 dpi, from the file
    EXPECT_EQ(png.height, 250u);  // 25 mm, from the option
    // 254 / 0.0254 = 10000, so the resolution from the file is also recorded in the picture.
    EXPECT_EQ(png.xPerMetre, 10000u);
}

// ---- Signatures -------------------------------------------------------------

TEST_F(KelvarionCommand, SignDrawsTheStrokes) {
    // Three forms of a stroke in one file: a bare list of points, which takes the file's penWidth;
    // an object with a width of its own; and an object with a single point.
    writeBytes(path("strokes.json"), R"({"width": 100, "height": 40, "colour": "blue", "penWidth": 0,
        "strokes": [[[0, 5], [10, 5]], {"width": 4, "points": [[20, 20], [80, 20]]}, {"width": 6, "points": [[90, 30]]}]})");
    EXPECT_RUN_OK(run({"sign", "strokes.json", "-o", "sign.png"}));
    Png png;
    ASSERT_TRUE(decodePng(readBytes(path("sign.png")), png));
    ASSERT_EQ(png.width, 100u);
    ASSERT_EQ(png.height, 40u);
    EXPECT_EQ(png.pixel(50, 20)[2], 255);  // blue
    // A one-pixel pen: one canvas row of two, so half the ink, for x 0 to 9.
    EXPECT_EQ(png.pixel(0, 5)[3], 128);
    EXPECT_EQ(png.pixel(9, 5)[3], 128);
    EXPECT_EQ(png.pixel(10, 5)[3], 0);
    // The wide stroke, 4 pixels thick.
    EXPECT_EQ(png.pixel(50, 19)[3], 255);
    EXPECT_EQ(png.pixel(50, 20)[3], 255);
    // Four pixels around row 20 are rows 18 to 21, so row 22 is the first one below the stroke.
    EXPECT_EQ(png.pixel(50, 22)[3], 0);
    EXPECT_EQ(png.pixel(50, 0)[3], 0);
    EXPECT_EQ(png.pixel(90, 30)[3], 255);  // the dot

    // --penWidth widens the strokes without a width of their own only.
    EXPECT_RUN_OK(run({"sign", "strokes.json", "--penWidth", "2", "-o", "wide.png"}));
    // The same object is decoded into again; its size and pixels are replaced.
    ASSERT_TRUE(decodePng(readBytes(path("wide.png")), png));
    // Two pixels around row 5 are rows 4 and 5, now with full ink where the thinnest pen left
    // half. The next check but one shows that the stroke with its own width of 4 has not grown.
    EXPECT_EQ(png.pixel(5, 4)[3], 255);
    EXPECT_EQ(png.pixel(5, 5)[3], 255);
    EXPECT_EQ(png.pixel(50, 22)[3], 0);

    // A bare list of strokes with the size on the command line; BMP output.
    writeBytes(path("list.json"), R"([[[10, 10], [50, 10]]])");
    EXPECT_RUN_OK(run({"sign", "list.json", "--width", "60", "--height", "20", "-o", "list.bmp"}));
    // 1078 is 14 + 40 bytes of headers and a palette of 256 colours at 4 bytes. A pixel takes one
    // byte, and 60 is a multiple of four, so the rows have no padding: 1078 + 1200 = 2278.
    EXPECT_EQ(readBytes(path("list.bmp")).size(), 1078u + 60u * 20u);
}

TEST_F(KelvarionCommand, SignTakesDecimalCoordinatesAndAWidthPerPoint) {
    // Decimal coordinates round to the nearest pixel: this is the stroke of
    // the integer file below, pixel for pixel.
    writeBytes(path("decimal.json"), R"({"width": 60, "height": 30, "penWidth": 4,
        "strokes": [[[9.6, 10.4], [50.49, 10.5]]]})");
    // 9.6 and 10.4 become 10, 50.49 becomes 50, and the half in 10.5 goes up to 11.
    writeBytes(path("whole.json"), R"({"width": 60, "height": 30, "penWidth": 4, "strokes": [[[10, 10], [50, 11]]]})");
    EXPECT_RUN_OK(run({"sign", "decimal.json", "-o", "decimal.png"}));
    EXPECT_RUN_OK(run({"sign", "whole.json", "-o", "whole.png"}));
    EXPECT_TRUE(readBytes(path("decimal.png")) == readBytes(path("whole.png")));

    // Pressure scales the pen (8 here): a segment takes the mean of its ends.
    // Full pressure to full pressure is 8 pixels thick, 0.25 to 0.25 is 2,
    // and an explicit width of 6 beside a pressure of 0.5 (4) gives 5.
    writeBytes(path("pressure.json"), R"({"width": 100, "height": 60, "penWidth": 8, "strokes": [
        [[10, 10, 1], [90, 10, 1]],
        [[10, 30, 0.25], [90, 30, 0.25]],
        [{"x": 10, "y": 50, "width": 6}, {"x": 90, "y": 50, "pressure": 0.5}]]})");
    EXPECT_RUN_OK(run({"sign", "pressure.json", "-o", "pressure.png"}));
    Png png;
    ASSERT_TRUE(decodePng(readBytes(path("pressure.png")), png));
    // Adds up the ink of column 50 over 15 rows, so that an edge pixel with half its ink counts as
    // half a pixel. Seven rows to either side hold the thickest stroke of 8, and with 20 rows
    // between the strokes no window reaches the next one: the first ends at row 17, the second
    // starts at 23.
    const auto thickness = [&](uint32_t around) {  // the ink across the stroke, in pixels
        double ink = 0;
        for (uint32_t y = around - 7; y <= around + 7; ++y) ink += png.pixel(50, y)[3] / 255.0;
        return static_cast<int>(std::lround(ink));
    };
    EXPECT_EQ(thickness(10), 8);
    EXPECT_EQ(thickness(30), 2);
    EXPECT_EQ(thickness(50), 5);
}

TEST_F(KelvarionCommand, SignRejectsBadStrokes) {
    struct Case {
        std::string json;
        std::vector<std::string> extra;
        std::string message;
    };
    // The path in a message counts from zero: strokes[0][0][2] is the third number, the pressure,
    // of the first point of the first stroke. The drawing of 100000 by 100000 pixels has no
    // strokes at all and is refused for its size alone.
    const std::vector<Case> cases = {
        {R"([[[0, 0], [1, 1]]])", {}, "needs a width and a height"},
        {R"({"width": 10, "height": 10, "strokes": [[[0, 0, 1, 2]]]})", {}, "strokes[0][0]: expected a point"},
        {R"({"width": 10, "height": 10, "strokes": [[[0.5, 0, 1.5]]]})", {}, "strokes[0][0][2] (pressure): 1.5 is out of range (0 to 1)"},
        {R"({"width": 10, "height": 10, "strokes": [[[1e7, 0]]]})", {}, "strokes[0][0][0]: 10000000.0 is out of range"},
        {R"({"width": 10, "height": 10, "strokes": [[{"x": 1}]]})", {}, "strokes[0][0]: a point needs \"x\" and \"y\""},
        {R"({"width": 10, "height": 10, "strokes": [[{"x": 1, "y": 2, "width": 2, "pressure": 1}]]})", {},
         "not both"},
        {R"({"width": 10, "height": 10, "strokes": [[{"x": 1, "y": 2, "force": 1}]]})", {}, "unknown key \"force\""},
        {R"({"width": 10, "height": 10, "strokes": [[{"x": 1, "y": 2, "width": -1}]]})", {}, ".width: -1 is out of range"},
        {R"({"width": 10, "height": 10, "strokes": [], "pen": 3})", {}, "unknown key \"pen\""},
        {R"({"width": 0, "height": 10, "strokes": []})", {}, "width: 0 is out of range"},
        {R"({"width": 10, "height": 10, "strokes": []})", {"--colour", "rose"}, "unknown colour"},
        {R"({"width": 100000, "height": 100000, "strokes": []})", {}, "more than 1 GiB"},
        {R"({"width": 10, "height": 10, "strokes": [}})", {}, "malformed JSON"},
        {R"({"width": 1e400, "height": 10, "strokes": []})", {}, "number overflow"},
        {R"({"width": 10, "height": 10, "strokes": [{"width": 2, "points": [], "width": 3}]})", {},
         "duplicate key \"width\""},
        {R"({"height": 10, "strokes": []})", {"--width", "1e400"}, "--width: \"1e400\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        writeBytes(path("strokes.json"), c.json);
        std::vector<std::string> args = {"sign", "strokes.json", "-o", "sign.png"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun r = run(args);
        // All of these are faults of the input, so the exit code is 2 for the file and the command
        // line alike.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(workFiles(), std::set<std::string>{"strokes.json"});
    }
}

// ---- Usage ------------------------------------------------------------------

TEST_F(KelvarionCommand, EveryCommandHasHelpAndBadUsageExitsWithTwo) {
    // The empty list stands for the program itself, which gets --help as its only argument.
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"render"},
        {"presets"},
        {"sign"},
        {"template"},
        {"template", "save"},
        {"template", "load"},
        {"template", "list"},
        {"template", "export"},
        {"template", "import"},
        {"template", "backup"},
        {"template", "restore"},
    };
    for (std::vector<std::string> command : commands) {
        command.push_back("--help");
        SCOPED_TRACE(command.front());
        const ToolRun r = run(command);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
    }
    EXPECT_EQ(run({"stamp"}).exitCode, 2);
    // Nothing is written to standard output unasked; without an output the render is refused as a
    // usage error.
    EXPECT_EQ(run({"render", "--preset", "company"}).exitCode, 2);  // no -o

    // The program's help lists every command with its summary, though only
    // the command that runs is built with its options.
    const std::string overview = run({"--help"}).out;
    for (const char* line : {"render", "draw a seal as PNG", "presets", "list the preset seals", "template",
                             "keep seals by name", "sign", "draw a signature", "fonts", "list the font faces",
                             "stamp", "put a seal or a signature on a PDF"}) {
        EXPECT_NE(overview.find(line), std::string::npos) << line << " in\n" << overview;
    }

    // A command that only groups others, given alone, prints its help.
    for (const std::vector<std::string>& bare : {std::vector<std::string>{}, std::vector<std::string>{"template"}}) {
        const ToolRun r = run(bare);
        EXPECT_EQ(r.exitCode, 0);
        // The bare command's output has to equal that of the same command with --help. The lambda
        // makes the longer list from a copy, as bare is constant.
        EXPECT_EQ(r.out, run([&] { auto a = bare; a.push_back("--help"); return a; }()).out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(KelvarionCommand, HelpShowsWhatEachOptionTakes) {
    const std::string render = run({"render", "--help"}).out;
    // The word after an option tells what kind of value it takes. These are the texts shown in the
    // help, so changing one there needs a change here.
    for (const char* shown : {"--width NUMBER", "--text1ArcAngle NUMBER", "--dpi NUMBER", "--text1 TEXT",
                              "--fontFace TEXT", "--colour COLOUR", "--shape SHAPE", "-o,--output FILE"}) {
        EXPECT_NE(render.find(shown), std::string::npos) << shown;
    }
    const std::string sign = run({"sign", "--help"}).out;
    EXPECT_NE(sign.find("--penWidth NUMBER"), std::string::npos) << sign;
    EXPECT_NE(sign.find("--colour COLOUR"), std::string::npos) << sign;
}

TEST_F(KelvarionCommand, MisspeltNamesGetTheNearestValidOne) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The nearest name is found in spite of a different case, swapped or missing letters, or a
    // name cut short. Names with nothing close, such as --qqqqqq, get a pointer to the help
    // instead of a far-fetched guess. A word in place of a subcommand is compared with the
    // subcommands of that group.
    const std::vector<Case> cases = {
        {{"rendr"}, "kelvarion: unknown command \"rendr\"; did you mean \"render\"?"},
        {{"Presets"}, "did you mean \"presets\"?"},
        {{"template", "lsit"}, "kelvarion template: unknown command \"lsit\"; did you mean \"list\"?"},
        {{"render", "--preset", "company", "--widht", "3", "-o", "x.png"},
         "kelvarion render: unknown option \"--widht\"; did you mean \"--width\"?"},
        {{"render", "--text1charwidth=4", "-o", "x.png"}, "did you mean \"--text1CharWidth\"?"},
        {{"render", "--colour", "red", "--color", "red", "-o", "x.png"}, "did you mean \"--colour\"?"},
        {{"sign", "s.json", "--pen", "3"}, "did you mean \"--penWidth\"?"},
        {{"template", "save", "x", "--prest", "company"}, "did you mean \"--preset\"?"},
        {{"render", "--qqqqqq", "-o", "x.png"}, "unknown option \"--qqqqqq\" (see `kelvarion render --help`)"},
        {{"render", "-z", "-o", "x.png"}, "unknown option \"-z\" (see `kelvarion render --help`)"},
        {{"xyzzy"}, "unknown command \"xyzzy\" (see `kelvarion --help`)"},
        // A flag takes no value.
        {{"render", "--preset", "company", "--fit=maybe", "-o", "x.png"},
         "kelvarion render: --fit takes no value (given \"maybe\")"},
        {{"render", "--preset", "company", "--sample=2", "-o", "x.png"}, "--sample takes no value (given \"2\")"},
    };
    for (const Case& c : cases) {
        // Some cases have a single argument, so the second is used only when there is one.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A value that looks like an option's name is still a value.
    EXPECT_RUN_OK(run({"render", "--preset", "company", "--text2Offset", "-1.5", "-o", "x.png"}));
    // --width stands where the value of --text2 is due, so it is that text and needs no number
    // after it.
    EXPECT_RUN_OK(run({"render", "--preset", "company", "--text2", "--width", "-o", "x.png"}));
    EXPECT_EQ(workFiles(), std::set<std::string>{"x.png"});
}

// Walks from one sequence to the next by the length its first byte announces, and checks that the
// rest of it is there. It looks at the form of the sequences and not at which characters they
// stand for.
bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 0 is one byte, 110 two, 1110 three, 11110 four. 0xE5
        // is 11100101, which shifted right by four is 14, so three bytes. A continuation byte or
        // any other value gives 0 and ends the check.
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // A sequence cut short by the end of the text counts as broken: E5 8C announces three
        // bytes and has two.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            // The bytes after the first have to start with the bits 10.
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

TEST_F(KelvarionCommand, MessagesNeverCarryBrokenBytes) {
    // JSON in GBK (北京 is B1 B1 BE A9), a sequence cut by the end of the
    // file, and a broken name on the command line.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"{\"text1\": \"\xb1\xb1\xbe\xa9\"}", {"render", "--preset", "company", "-c", "seal.json", "-o", "x.png"}},
        {"{\"text1\": \"\xe5\x8c", {"render", "--preset", "company", "-c", "seal.json", "-o", "x.png"}},
        {"", {"render", "--preset", "compan\xff", "-o", "x.png"}},
        {"", {"render", "--wid\xe5th", "-o", "x.png"}},
        {"", {"template", "load", "\xff\xfe"}},
        {"", {"render", "--preset", "company", "--emblem", "\xe5\x8c.bmp", "-o", "x.png"}},
    };
    for (const auto& [json, args] : cases) {
        SCOPED_TRACE(args[2]);
        // The cases without JSON do not name the file, so one left over from an earlier case has
        // no effect on them.
        if (!json.empty()) writeBytes(path("seal.json"), json);
        const ToolRun r = run(args);
        // Either failure code will do here; what matters is that something is said and that it can
        // be read.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(validUtf8(r.err)) << r.err;
    }
    writeBytes(path("seal.json"), cases[0].first);
    const ToolRun gbk = run(cases[0].second);
    // The offending byte is spelt out as the four characters \xB1, so the message names it without
    // containing it.
    EXPECT_NE(gbk.err.find("ill-formed UTF-8 byte; last read: '\"\\xB1'"), std::string::npos) << gbk.err;
}

}  // namespace

namespace {

// The fonts subcommand lists the Windows names with the installed family of
// each and marks stand-ins; a render warns of a face that is not installed;
// a font file of the user's own is taken, anything else refused.
TEST_F(KelvarionCommand, FontsAreListedAndStandInsSaid) {
    const ToolRun all = run({"fonts"});
    EXPECT_RUN_OK(all);
    EXPECT_NE(all.out.find("宋体"), std::string::npos);
    // The family names, like the path of the font file used further down, are those of the fonts
    // the tests expect to find installed.
    EXPECT_NE(all.out.find("AR PL UMing CN"), std::string::npos);
    const ToolRun given = run({"fonts", "楷体", "仿宋"});
    EXPECT_RUN_OK(given);
    EXPECT_NE(given.out.find("AR PL UKai CN"), std::string::npos);
    EXPECT_NE(given.out.find("stands in"), std::string::npos);

    const ToolRun fangsong = run({"render", "--preset", "company", "--sample", "--fontFace", "仿宋", "-o", "s.png"});
    EXPECT_RUN_OK(fangsong);
    EXPECT_NE(fangsong.err.find("\"仿宋\" is not installed"), std::string::npos) << fangsong.err;
    const ToolRun song = run({"render", "--preset", "company", "--sample", "-o", "s.png"});
    EXPECT_EQ(song.err.find("not installed"), std::string::npos) << song.err;

    EXPECT_RUN_OK(run({"render", "--preset", "company", "--sample", "--font-file",
                       "/usr/share/fonts/truetype/arphic/ukai.ttc", "-o", "k.png"}));
    writeBytes(path("not-a-font.ttf"), "no font here");
    // A FIFO or a directory is refused at once, not read (a FIFO would wait
    // for a writer for ever).
    ASSERT_EQ(mkfifo(path("fifo.ttf").c_str(), 0600), 0);
    fs::create_directory(path("fonts.d"));
    // The cases cover both commands that take the option. The first file exists but holds no font,
    // the second is missing, and the other two are not regular files, so each gets a reason of its
    // own.
    for (const auto& [args, why] :
         {std::pair{std::vector<std::string>{"render", "--preset", "company", "--font-file", "not-a-font.ttf", "-o",
                                             "x.png"},
                    "--font-file \"not-a-font.ttf\": no font"},
          std::pair{std::vector<std::string>{"fonts", "--font-file", "missing.ttf"},
                    "--font-file \"missing.ttf\": cannot be opened: No such file or directory"},
          std::pair{std::vector<std::string>{"render", "--preset", "company", "--font-file", "fifo.ttf", "-o", "x.png"},
                    "--font-file \"fifo.ttf\": it is a FIFO (a named pipe), not a font file"},
          std::pair{std::vector<std::string>{"fonts", "--font-file", "fonts.d"},
                    "--font-file \"fonts.d\": it is a directory, not a font file"}}) {
        const ToolRun refused = run(args);
        // An unusable font file counts as a wrong argument here, the missing one included, so the
        // code is 2.
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(why), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(path("x.png")));
    }
    // The list written to a full device is a failure, not a success.
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(toolPath()) + " fonts > /dev/full 2> /dev/null").c_str())), 1);
}

// Deleting and renaming change the store atomically: the GBK record of a
// name (and an earlier version's UTF-8 record when that is all there is).
TEST_F(KelvarionCommand, TemplatesAreDeletedAndRenamed) {
    EXPECT_RUN_OK(run({"template", "save", "合同章", "--preset", "contract"}));
    EXPECT_RUN_OK(run({"template", "save", "公章", "--preset", "company"}));
    EXPECT_RUN_OK(run({"template", "save", "third", "--preset", "one-line"}));
    std::string store = readBytes(storePath());
    // Overwrites the six bytes of "third" and its closing zero with the six UTF-8 bytes of 旧章. The
    // length of the store stays the same, and the zeros that fill the rest of the field end the
    // new name.
    store.replace(2 * 6132, 6, "旧章");  // as an earlier version stored it, in UTF-8
    writeBytes(storePath(), store);

    EXPECT_RUN_OK(run({"template", "rename", "合同章", "合同专用章"}));
    // Ten bytes are 合同专用章 in GBK, and the eleventh is the zero after it. The record is renamed
    // where it stands, at the start of the file, without moving to the end.
    EXPECT_EQ(readBytes(storePath()).substr(0, 11), "\xba\xcf\xcd\xac\xd7\xa8\xd3\xc3\xd5\xc2" + std::string(1, '\0'));
    EXPECT_RUN_OK(run({"template", "delete", "公章"}));
    EXPECT_RUN_OK(run({"template", "rename", "旧章", "新章"}));
    // The deleted record was the middle one, so the last has moved up from index 2 to 1, and the
    // list shows no gap.
    EXPECT_EQ(run({"template", "list"}).out, "0\t合同专用章\n1\t新章\n");
    EXPECT_EQ(readBytes(storePath()).size(), 2 * 6132);

    // The first case repeats the deletion from above, so it finds nothing and exits with 1. The
    // others are wrong arguments: a name already taken, a character that GBK lacks, an empty name
    // and no name at all.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* said;
    } refused[] = {
        {{"template", "delete", "公章"}, 1, "no template named \"公章\""},
        {{"template", "rename", "新章", "合同专用章"}, 2, "the new name: a template named \"合同专用章\""},
        {{"template", "rename", "新章", "𠮷"}, 2, "U+20BB7"},
        {{"template", "rename", "新章", ""}, 2, "empty"},
        {{"template", "delete"}, 2, "name"},
    };
    for (const auto& c : refused) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // None of the refused calls may have added or dropped a record.
    EXPECT_EQ(readBytes(storePath()).size(), 2 * 6132);
}

}  // namespace
