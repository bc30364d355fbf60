// Draws every case of the table with real GDI (under Wine) and writes the
// canvases as PBM files, with what GDI reports of each text's font in
// metrics.txt:
//
//   gdi_probe.exe OUTDIR [NAME-PREFIX]
//   gdi_probe.exe --sweep FILE      (font sizes over heights and widths)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Defined ahead of the shared drawing header, as in the Linux program, which gives the same two
// names its own conversions.
#define KV_OBJ(h) reinterpret_cast<HGDIOBJ>(h)
// Windows wchar_t and char16_t are both 16 bits wide, so the UTF-16 units of a text pass through
// the cast unchanged.
#define KV_FACE(p) reinterpret_cast<LPCWSTR>(p)
#include "../common/draw.h"

namespace {

// The length -1 makes the conversion include the terminating zero, so the buffer can be read as a
// C string. A text whose UTF-8 form exceeds 512 bytes makes the call return 0 and gives an empty
// string.
std::string utf8(const wchar_t* s) {
    char out[512];
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, out, sizeof out, nullptr, nullptr);
    return n > 0 ? std::string(out) : std::string();
}

// Measures whatever font is selected into `dc` at that moment, so it has to run while the font of
// `op` is still selected; `op` itself supplies only the text. The line is written in pieces and
// closed by the newline at the end.
void writeMetrics(FILE* log, const std::string& name, HDC dc, const probe::Op& op) {
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    std::fprintf(log, "%s face=%s tmHeight=%ld tmAscent=%ld tmDescent=%ld tmInternalLeading=%ld "
                 "tmAveCharWidth=%ld tmMaxCharWidth=%ld tmWeight=%ld tmOverhang=%ld",
                 name.c_str(), utf8(face).c_str(), tm.tmHeight, tm.tmAscent, tm.tmDescent,
                 tm.tmInternalLeading, tm.tmAveCharWidth, tm.tmMaxCharWidth, tm.tmWeight, tm.tmOverhang);
    // Called without a buffer, it returns the bytes needed. A font without outline metrics gives
    // 0, and its line then lacks the family, full name, em square and otm fields.
    const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
    if (size > 0) {
        std::string buffer(size, '\0');
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
        if (GetOutlineTextMetricsW(dc, size, otm) != 0) {
            // The otmp members are declared as pointers but hold byte offsets from the start of
            // the structure. The names lie behind it in the same buffer, which is why the buffer
            // is larger than the structure.
            const auto at = [&](PSTR offset) {
                return utf8(reinterpret_cast<const wchar_t*>(buffer.data() + reinterpret_cast<uintptr_t>(offset)));
            };
            std::fprintf(log, " family=\"%s\" fullname=\"%s\" emSquare=%u otmAscent=%d otmDescent=%d",
                         at(otm->otmpFamilyName).c_str(), at(otm->otmpFullName).c_str(),
                         otm->otmEMSquare, otm->otmAscent, otm->otmDescent);
        }
    }
    SIZE extent{};
    GetTextExtentPoint32W(dc, KV_FACE(op.text.c_str()), static_cast<int>(op.text.size()), &extent);
    std::fprintf(log, " extent=%ldx%ld", extent.cx, extent.cy);
    // Goes by UTF-16 units, so a character outside the basic plane would appear as its two
    // surrogates.
    for (char16_t c : op.text) {
        ABC abc{};
        GetCharABCWidthsW(dc, c, c, &abc);
        GLYPHMETRICS gm{};
        // FIXED holds the fraction first and the whole number second, so {0, 1} is 1.0 and the
        // glyph is measured untransformed. GGO_METRICS fills only `gm` and needs no bitmap buffer.
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GetGlyphOutlineW(dc, c, GGO_METRICS, &gm, 0, nullptr, &identity);
        std::fprintf(log, " [U+%04X abc=%d,%u,%d box=%ux%u origin=%ld,%ld inc=%d,%d]", c, abc.abcA,
                     abc.abcB, abc.abcC, gm.gmBlackBoxX, gm.gmBlackBoxY, gm.gmptGlyphOrigin.x,
                     gm.gmptGlyphOrigin.y, gm.gmCellIncX, gm.gmCellIncY);
    }
    std::fputc('\n', log);
}

}  // namespace

// The sizes GDI gives a font over many heights and widths, without drawing:
// cell metrics, and the advance and black box of an ideograph and of two
// half-width characters.
int sweep(const char* path) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) return 1;
    const HDC dc = CreateCompatibleDC(nullptr);
    // A positive height asks for the cell height, a negative one for the character height without
    // internal leading; 153 and -153 set the two side by side.
    for (int h : {16, 24, 32, 40, 57, 64, 80, 101, 120, 153, 160, 200, -153}) {
        // Width 0 leaves the choice to GDI. The bound follows the size of the height: 16 gives
        // widths 0 to 32, which is 33 widths and, at two weights, 66 lines.
        for (int w = 0; w <= 2 * std::abs(h); ++w) {
            for (int weight : {400, 700}) {
                const HFONT font = CreateFontW(h, w, 0, 0, weight, 0, 0, 0, 134, 0, 0, 0, 0, L"\x5b8b\x4f53");
                const HGDIOBJ old = SelectObject(dc, font);
                TEXTMETRICW tm{};
                GetTextMetricsW(dc, &tm);
                std::fprintf(out, "h=%d w=%d weight=%d tmHeight=%ld tmAscent=%ld tmDescent=%ld tmAve=%ld tmMax=%ld",
                             h, w, weight, tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmAveCharWidth, tm.tmMaxCharWidth);
                for (wchar_t c : {L'\x56fd', L'1', L'A'}) {
                    ABC abc{};
                    GetCharABCWidthsW(dc, c, c, &abc);
                    GLYPHMETRICS gm{};
                    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
                    GetGlyphOutlineW(dc, c, GGO_METRICS, &gm, 0, nullptr, &identity);
                    // The ABC widths stand before the slash and the outline call's cell advance
                    // after it, so the two can be compared.
                    std::fprintf(out, " U+%04X=%d,%u,%d/%u", c, abc.abcA, abc.abcB, abc.abcC, gm.gmCellIncX);
                }
                std::fputc('\n', out);
                // A font must not be deleted while it is selected, so the old one goes back first.
                // The loops make 4826 fonts, and keeping them would use up the process's GDI
                // handles.
                SelectObject(dc, old);
                DeleteObject(font);
            }
        }
    }
    // Where simulated bold starts, and half-width glyphs.
    for (int weight : {0, 100, 300, 400, 500, 550, 551, 560, 600, 650, 700, 800, 900, 1000}) {
        // Height and width request stay fixed here, so differences between these lines come from
        // the weight alone.
        const HFONT font = CreateFontW(160, 0, 0, 0, weight, 0, 0, 0, 134, 0, 0, 0, 0, L"\x5b8b\x4f53");
        const HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SIZE digits{}, ideographs{};
        // Runs of several characters show widening that adds up per character.
        GetTextExtentPoint32W(dc, L"12345", 5, &digits);
        GetTextExtentPoint32W(dc, L"\x56fd\x56fd", 2, &ideographs);
        std::fprintf(out, "weight=%d tmWeight=%ld tmAve=%ld digits5=%ld ideographs2=%ld\n", weight, tm.tmWeight,
                     tm.tmAveCharWidth, digits.cx, ideographs.cx);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
    std::fclose(out);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--sweep") return sweep(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gdi_probe OUTDIR [NAME-PREFIX]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string only = argc > 2 ? argv[2] : "";
    // The result is ignored because the directory may exist already; if it could not be made,
    // opening metrics.txt below fails and ends the run.
    CreateDirectoryA(dir.c_str(), nullptr);
    FILE* log = std::fopen((dir + "/metrics.txt").c_str(), "w");
    if (log == nullptr) return 1;
    const HDC screen = GetWindowDC(GetDesktopWindow());
    int written = 0;
    for (const probe::Case& c : probe::allCases()) {
        // Keeps names that begin with the prefix; an empty prefix matches each case.
        if (c.name.compare(0, only.size(), only) != 0) continue;
        const auto rows = probe::render(screen, c, [&](HDC dc, const probe::Op& op) {
            writeMetrics(log, c.name, dc, op);
        });
        // The first failure ends the run with 1; canvases written before it stay in the directory.
        if (rows.empty() || !probe::writePbm(dir + "/" + c.name + ".pbm", c, rows)) {
            std::fprintf(stderr, "%s: not drawn\n", c.name.c_str());
            return 1;
        }
        ++written;
    }
    ReleaseDC(GetDesktopWindow(), screen);
    std::fclose(log);
    std::printf("%d cases written to %s\n", written, dir.c_str());
    return 0;
}
