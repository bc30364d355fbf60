// Seals as documents: the company seal as SVG and as PDF from the library,
// and `kelvarion stamp` as a whole process putting the seal on every page
// of a 200- and a 236-page PDF and on an A4 page scanned at 600 dpi (wall
// time; the child's peak memory and the input's size as counters).
//
//     build-release/kelvarion_bench --benchmark_filter='Document|Stamp'
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "kelvarion_seal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The company preset with its sample texts and the star, drawn as a
// document through the UTF-8 interface.
void companySeal(benchmark::State& state, kelvarion_document_format format) {
    kelvarion_context* context = nullptr;
    kelvarion_seal* seal = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK ||
        kelvarion_seal_preset(context, "company", nullptr, KELVARION_PRESET_SAMPLES, &seal) != KELVARION_OK) {
        state.SkipWithError("no company preset");
        kelvarion_context_free(context);
        return;
    }
    // Declared outside the loop so that the size of the last document drawn is still there for the
    // counter.
    std::size_t bytes = 0;
    for (auto _ : state) {
        uint8_t* data = nullptr;
        std::size_t size = 0;
        if (kelvarion_render_document(context, seal, format, &data, &size) != KELVARION_OK) {
            state.SkipWithError(kelvarion_context_message(context));
            // Breaking instead of returning lets the seal and the context below still be freed.
            break;
        }
        bytes = size;
        // The caller owns each document's buffer; without this free, memory would grow with every
        // iteration.
        kelvarion_bytes_free(data);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    kelvarion_seal_free(seal);
    kelvarion_context_free(context);
}

void BM_DocumentCompanySealSvg(benchmark::State& state) { companySeal(state, KELVARION_DOCUMENT_SVG); }
void BM_DocumentCompanySealPdf(benchmark::State& state) { companySeal(state, KELVARION_DOCUMENT_PDF); }
BENCHMARK(BM_DocumentCompanySealSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentCompanySealPdf)->Unit(benchmark::kMillisecond);

fs::path toolPath() {
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("KELVARION_TOOL"); path != nullptr && *path != '\0') return path;
    std::error_code error;
    // The link leads to the running benchmark's own binary, so the program is found whatever the
    // current directory is.
    return fs::read_symlink("/proc/self/exe", error).parent_path() / "tools" / "kelvarion";
}

// A document of `pages` A4 pages, each with a page of text (about 4 KB of
// content) in Helvetica.
void writeContract(const fs::path& path, int pages) {
    // An object's number is its position plus one: 1 is the catalog, 2 the page tree, 3 the shared
    // font, then page i is 4 + 2i and its content 5 + 2i (the third page, i = 2, is object 8 with
    // content 9). The references are written from this arithmetic, so the order of the push_back
    // calls must match it.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        // TL sets a line step of 14, and the ' operator moves down one step before it shows its
        // string. The first clause therefore sits at y = 766 and the fiftieth at 780 - 50 * 14 =
        // 80, still on the 842-point page.
        std::string content = "BT /F1 10 Tf 14 TL 60 780 Td\n";
        for (int line = 0; line < 50; ++line) {
            content += "(Clause " + std::to_string(line + 1) + " of page " + std::to_string(i + 1) +
                       ": the parties agree to the terms set out here.) '\n";
        }
        content += "ET";
        // Length counts the content alone, without the line breaks next to the stream and
        // endstream keywords.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < objects.size(); ++n) {
        // Taken before the object is appended, so it points at the first digit of its "n 0 obj"
        // line; the first object starts at 9, right after the header line.
        offsets.push_back(out.size());
        out += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list: 200 pages make 403 objects and 404 entries.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // A cross-reference entry must be exactly 20 bytes, since readers seek to it by number;
        // the space before the newline makes up the twentieth. With the terminating null it takes
        // 21 of the 24 characters.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // The temporary stream is flushed and closed at the end of this statement, before the caller
    // starts the program that reads the file.
    std::ofstream(path, std::ios::binary) << out;
}

// Runs the program; its exit status and its peak resident memory (bytes).
int runTool(const std::vector<std::string>& args, long& maxResident) {
    const fs::path tool = toolPath();
    // The pointers refer to the strings in tool and args, which both outlive the spawn; the casts
    // are there because posix_spawn takes non-const char pointers.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output and error streams are discarded so that they don't mix with the
    // benchmark's report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1 can't be mistaken for an exit status, which is 0 to 255.
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage would give the largest of all
    // children waited for so far.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    // Linux reports ru_maxrss in kilobytes.
    maxResident = usage.ru_maxrss * 1024L;
    return WEXITSTATUS(status);
}

void stampProcess(benchmark::State& state, int pages) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kelvarion-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr || !fs::exists(toolPath())) {
        state.SkipWithError("no scratch directory, or the program is not built");
        return;
    }
    const fs::path dir = pattern;
    writeContract(dir / "in.pdf", pages);
    // Each run overwrites this, so the counter shows the peak of the last process.
    long resident = 0;
    for (auto _ : state) {
        if (runTool({"stamp", (dir / "in.pdf").string(), "--preset", "company", "--sample", "--pages", "all", "--x",
                     "50", "--y", "60", "-o", (dir / "out.pdf").string()},
                    resident) != 0) {
            state.SkipWithError("kelvarion stamp failed");
            break;
        }
    }
    // The sizes have to be read before remove_all deletes the directory.
    state.counters["input_bytes"] = static_cast<double>(fs::file_size(dir / "in.pdf"));
    state.counters["output_bytes"] = static_cast<double>(fs::file_size(dir / "out.pdf"));
    state.counters["peak_resident_bytes"] = static_cast<double>(resident);
    std::error_code error;
    fs::remove_all(dir, error);
}

// A white A4 page scanned at 600 dpi (4960 x 7016 pixels) as a JPEG that
// records its resolution.
void writeScan(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = 4960;
    info.image_height = 7016;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the density, so
    // the resolution is set after them.
    jpeg_set_defaults(&info);
    // Unit 1 is dots per inch: 4960 / 600 is 8.27 inches, or 210 mm, the width of A4.
    info.density_unit = 1;
    info.X_density = info.Y_density = 600;
    jpeg_start_compress(&info, TRUE);
    // One row of 14,880 bytes serves for the whole page; 0xF4 in each channel is slightly darker
    // than full white.
    std::vector<uint8_t> row(4960 * 3, 0xF4);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// The whole process stamping the scan: decoding, the seal drawn at 600
// dpi, blending, encoding.
void BM_StampProcessA4ScanAt600Dpi(benchmark::State& state) {
    char pattern[] = "/tmp/kelvarion-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr || !fs::exists(toolPath())) {
        state.SkipWithError("no scratch directory, or the program is not built");
        return;
    }
    const fs::path dir = pattern;
    writeScan(dir / "scan.jpg");
    long resident = 0;
    for (auto _ : state) {
        if (runTool({"stamp", (dir / "scan.jpg").string(), "--preset", "company", "--sample", "--x", "50", "--y", "60",
                     "-o", (dir / "out.jpg").string()},
                    resident) != 0) {
            state.SkipWithError("kelvarion stamp failed");
            break;
        }
    }
    state.counters["peak_resident_bytes"] = static_cast<double>(resident);
    std::error_code error;
    fs::remove_all(dir, error);
}
// The work happens in the child, which the benchmark's own CPU time leaves out, so wall time has
// to decide the number of iterations.
BENCHMARK(BM_StampProcessA4ScanAt600Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole process on one page: what starting, drawing the seal and
// loading the library cost, whatever the document.
void BM_StampProcessOnePage(benchmark::State& state) { stampProcess(state, 1); }
void BM_StampProcessEveryPageOf200(benchmark::State& state) { stampProcess(state, 200); }
void BM_StampProcessEveryPageOf236(benchmark::State& state) { stampProcess(state, 236); }
BENCHMARK(BM_StampProcessOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StampProcessEveryPageOf200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StampProcessEveryPageOf236)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
