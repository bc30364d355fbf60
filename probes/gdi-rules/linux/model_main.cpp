// A model of what GDI (under Wine) draws, written from the measurements:
// the case table's figures are left out (the stand-in already matches them
// or the differences are listed separately), its texts drawn with FreeType
// by the rules found. Comparing its canvases with Wine's shows whether the
// rules are complete:  model_probe OUTDIR [NAME-PREFIX]
//
// Variants for experiments are chosen with environment variables (see
// `option` below); the defaults are the rules found.
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../common/cases.h"

namespace {

int option(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v ? std::atoi(v) : fallback;
}

struct Canvas {
    int w, h;
    std::vector<uint8_t> px;  // 1 = ink, top row first
};

struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double upem = 0, winAscent = 0, winDescent = 0, xAvg = 0;
    bool ownBold = false;
};

bool openFont(Font& font, const char* file, const char* family) {
    if (font.library == nullptr && FT_Init_FreeType(&font.library) != 0) return false;
    for (int i = 0; i < 16; ++i) {
        if (FT_New_Face(font.library, file, i, &font.face) != 0) return false;
        if (std::strcmp(font.face->family_name, family) == 0) break;
        FT_Done_Face(font.face);
        font.face = nullptr;
    }
    if (font.face == nullptr) return false;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(font.face, FT_SFNT_OS2));
    font.upem = font.face->units_per_EM;
    font.winAscent = os2->usWinAscent;
    font.winDescent = os2->usWinDescent;
    font.xAvg = os2->xAvgCharWidth;
    font.ownBold = (os2->usWeightClass >= 600);
    return true;
}

// The faces GDI picks under Wine for the seal face names (the prefix's
// substitutes): Song and Kai have one weight; Hei has a real bold, which
// GDI takes for every weight above 550.
struct Fonts {
    Font song, kai, hei, heiBold;
    bool open() {
        return openFont(song, "/usr/share/fonts/truetype/arphic/uming.ttc", "AR PL UMing CN") &&
               openFont(kai, "/usr/share/fonts/truetype/arphic/ukai.ttc", "AR PL UKai CN") &&
               openFont(hei, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC") &&
               openFont(heiBold, "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", "Noto Sans CJK SC");
    }
    Font& pick(const std::u16string& face, int weight) {
        if (face == u"楷体") return kai;
        if (face == u"黑体") return weight > 550 ? heiBold : hei;
        return song;
    }
};

// ORs a rendered 1-bit glyph into the canvas; the bitmap's top-left pixel
// lands on (left, top).
void blit(Canvas& canvas, const FT_Bitmap& bitmap, int left, int top) {
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const int y = top + static_cast<int>(r);
        if (y < 0 || y >= canvas.h) continue;
        const uint8_t* row = bitmap.buffer + static_cast<long>(r) * bitmap.pitch;
        for (unsigned c = 0; c < bitmap.width; ++c) {
            const int x = left + static_cast<int>(c);
            if (x < 0 || x >= canvas.w) continue;
            if ((row[c / 8] >> (7 - c % 8)) & 1) canvas.px[static_cast<std::size_t>(y) * canvas.w + x] = 1;
        }
    }
}

void drawText(Font& font, Canvas& canvas, const probe::Op& op) {
    FT_Face face = font.face;
    // Rule: the em in whole pixels is the cell height scaled by
    // upem / (winAscent + winDescent), rounded; a negative height is the em.
    long ppem = op.height > 0 ? std::lround(op.height * font.upem / (font.winAscent + font.winDescent))
                              : (op.height < 0 ? -op.height : 16);
    // Rule: while the whole cell at that em, (winAscent + winDescent) * em /
    // upem rounded, is taller than the height asked for, the em is one pixel
    // less (UKai at 101: 91.5 rounds to 92, whose cell is 101.5 -> 102, so 91).
    // tmAscent and tmDescent are winAscent and winDescent at the em, each
    // rounded, so tmHeight may still exceed the height (UMing at 32: 28 + 5).
    auto ascentAt = [&](long e) { return std::lround(font.winAscent * e / font.upem); };
    auto descentAt = [&](long e) { return std::lround(font.winDescent * e / font.upem); };
    if (op.height > 0 && option("KV_PPEM_FIT", 1)) {
        while (ppem > 1 && std::lround((font.winAscent + font.winDescent) * ppem / font.upem) > op.height) --ppem;
    }
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppem), static_cast<FT_UInt>(ppem));
    const long ascent = ascentAt(ppem);
    const long descent = descentAt(ppem);
    const bool bold = op.weight > option("KV_BOLD_ABOVE", 550) && !font.ownBold;
    // Rule: a given width w is tmAveCharWidth; the natural one is xAvgCharWidth at the em.
    const double naturalAve = std::lround(font.xAvg * ppem / font.upem);
    const int sxMode = option("KV_SX", 2);
    const double sx = op.width <= 0 ? 1.0
                      : sxMode == 0 ? op.width / naturalAve
                      : sxMode == 1 ? op.width / (font.xAvg * ppem / font.upem)
                                    : std::floor(op.width / naturalAve * 65536.0) / 65536.0;
    const double angle = op.escapement * M_PI / 1800.0;
    const double cosA = std::cos(angle), sinA = std::sin(angle);

    const int hintMode = option("KV_HINT", 1);
    const int loadFlags = hintMode == 1 ? FT_LOAD_TARGET_MONO : hintMode == 2 ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING;
    struct Glyph {
        FT_UInt index;
        long advance;  // whole pixels along the baseline
    };
    std::vector<Glyph> glyphs;
    long total = 0;
    for (char16_t c : op.text) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (FT_Load_Glyph(face, index, loadFlags | FT_LOAD_NO_BITMAP) != 0) continue;
        long advance = (face->glyph->advance.x + 32) >> 6;
        // Rule: a full-width glyph (its advance within a pixel of twice the
        // natural average width) advances twice tmAveCharWidth, the given
        // width or the natural one.
        // With a given width w the full-width advance is twice
        // round(w * (em / 2) / natural average): 2w when the em is even;
        // for an odd em GDI's own rounding differs from this in 12 of 320
        // widths at a cell of 160 (w = 70, 73, 76, 78, 81, 84, ...), by 2.
        const double half = op.width > 0 ? std::floor(op.width * (ppem / 2.0) / naturalAve + 0.5) : naturalAve;
        FT_Fixed unitsAdvance = 0;
        FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &unitsAdvance);
        const bool doubleWidth = unitsAdvance == 2 * static_cast<FT_Fixed>(font.xAvg);
        if (option("KV_DBCS_ADVANCE", 1) && doubleWidth) {
            advance = 2 * static_cast<long>(half);
        } else if (op.width > 0) {
            // Rule: with a given width every other glyph (Latin, digits,
            // punctuation, proportional or not) advances exactly w.
            advance = option("KV_HALF_IS_W", 1) ? op.width : std::lround(advance * sx);
        }
        if (bold) advance += option("KV_BOLD_ADVANCE", 1);
        glyphs.push_back({index, advance});
        total += advance;
    }

    // Rule: the reference point moves to the pen's start by two integer
    // vectors: the centring one, half the total advance (exactly, not an
    // integer half) along the turned baseline, each component truncated
    // toward zero; and the vertical one, tmAscent down (TA_TOP) or
    // tmDescent up (TA_BOTTOM) in the turned frame, each component floored.
    // (At 180 or 90 degrees cos or sin is 1e-16, not 0: floored, a negative
    // component moves the text by a whole pixel.)
    double ax = 0, ay = 0;
    if ((op.align & 6) == 6) ax = -total / 2.0;
    else if (op.align & 2) ax = -static_cast<double>(total);
    if ((op.align & 24) != 24) ay = (op.align & 8) ? -descent : ascent;
    // Screen y grows down: counter-clockwise on screen.
    const double ox = op.x1 + ax * cosA + ay * sinA;
    const double oy = op.y1 - ax * sinA + ay * cosA;
    const long penX = op.x1 + static_cast<long>(std::trunc(ax * cosA)) + static_cast<long>(std::floor(ay * sinA));
    const long penY = op.y1 + static_cast<long>(std::trunc(-ax * sinA)) + static_cast<long>(std::floor(ay * cosA));
    if (option("KV_DEBUG", 0))
        std::fprintf(stderr, "origin %.6f %.6f pen %ld %ld ax %.1f ay %.1f total %ld\n", ox, oy, penX, penY, ax, ay, total);
    double along = 0;
    long sumX = 0, sumY = 0;

    for (const Glyph& g : glyphs) {
        FT_Load_Glyph(face, g.index, loadFlags | FT_LOAD_NO_BITMAP);
        FT_Outline* outline = &face->glyph->outline;
        if (bold) {
            // Rule: simulated bold grows the hinted outline by em / 24 in x
            // and y, keeping its left and bottom edges; the same for every
            // weight above 550.
            const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
            switch (option("KV_BOLD", 0)) {
                case 0: FT_Outline_EmboldenXY(outline, strength, strength); break;
                case 1:  // grown about its middle instead
                    FT_Outline_EmboldenXY(outline, strength, strength);
                    FT_Outline_Translate(outline, -strength / 2, -strength / 2);
                    break;
                case 2:  // the stand-in's way: grown, then moved right by half
                    FT_Outline_EmboldenXY(outline, strength, strength);
                    FT_Outline_Translate(outline, strength / 2, 0);
                    break;
                default: FT_Outline_EmboldenXY(outline, strength, 0); break;  // x only
            }
        }
        // Pixel-centre sampling without the rasteriser's dropout control.
        if (option("KV_DROPOUT", 1) == 0) outline->flags |= FT_OUTLINE_IGNORE_DROPOUTS;
        FT_Matrix m;
        m.xx = static_cast<FT_Fixed>(std::lround(sx * cosA * 65536));
        m.xy = static_cast<FT_Fixed>(std::lround(-sinA * 65536));
        m.yx = static_cast<FT_Fixed>(std::lround(sx * sinA * 65536));
        m.yy = static_cast<FT_Fixed>(std::lround(cosA * 65536));
        if (option("KV_MATRIX", 1) == 1) {
            // The scale and the turn as separate 16.16 matrices, multiplied.
            FT_Matrix scale{static_cast<FT_Fixed>(std::floor(sx * 65536.0)), 0, 0, 0x10000};
            FT_Matrix turn{static_cast<FT_Fixed>(std::lround(cosA * 65536)), static_cast<FT_Fixed>(std::lround(-sinA * 65536)),
                           static_cast<FT_Fixed>(std::lround(sinA * 65536)), static_cast<FT_Fixed>(std::lround(cosA * 65536))};
            FT_Matrix_Multiply(&turn, &scale);
            m = scale;
        }
        FT_Outline_Transform(outline, &m);
        const int penMode = option("KV_PEN", 1);
        long gx = penX, gy = penY;
        auto f = [&](double v) {
            switch (penMode) {
                case 0: return std::round(v);
                case 1: return std::trunc(v);
                case 2: return std::floor(v);
                default: return std::ceil(v);
            }
        };
        if (option("KV_PEN_SUM", 0) == 0) {
            gx += static_cast<long>(f(along * cosA));
            gy += static_cast<long>(f(-along * sinA));
        } else {
            gx += sumX;
            gy += sumY;
            sumX += static_cast<long>(f(g.advance * cosA));
            sumY += static_cast<long>(f(-g.advance * sinA));
        }
        FT_BBox box;
        FT_Outline_Get_CBox(outline, &box);
        const long x0 = box.xMin >> 6, x1 = (box.xMax + 63) >> 6;
        const long y0 = box.yMin >> 6, y1 = (box.yMax + 63) >> 6;
        FT_Bitmap bitmap;
        FT_Bitmap_Init(&bitmap);
        bitmap.width = static_cast<unsigned>(x1 - x0);
        bitmap.rows = static_cast<unsigned>(y1 - y0);
        bitmap.pitch = static_cast<int>((bitmap.width + 7) / 8);
        bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
        bitmap.num_grays = 2;
        std::vector<uint8_t> buffer(static_cast<std::size_t>(bitmap.pitch) * bitmap.rows + 1, 0);
        bitmap.buffer = buffer.data();
        FT_Outline_Translate(outline, -x0 * 64, -y0 * 64);
        if (bitmap.width > 0 && bitmap.rows > 0) FT_Outline_Get_Bitmap(font.library, outline, &bitmap);
        blit(canvas, bitmap, static_cast<int>(gx + x0), static_cast<int>(gy - y1));
        along += g.advance;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: model_probe OUTDIR [NAME-PREFIX]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string only = argc > 2 ? argv[2] : "";
    mkdir(dir.c_str(), 0755);
    Fonts fonts;
    if (!fonts.open()) return 1;
    int written = 0;
    for (const probe::Case& c : probe::allCases()) {
        if (c.name.compare(0, only.size(), only) != 0) continue;
        bool hasText = false;
        for (const probe::Op& op : c.ops) hasText |= op.kind == probe::Op::Text;
        if (!hasText) continue;
        Canvas canvas{c.width, c.height, std::vector<uint8_t>(static_cast<std::size_t>(c.width) * c.height, 0)};
        for (const probe::Op& op : c.ops)
            if (op.kind == probe::Op::Text) drawText(fonts.pick(op.face, op.weight), canvas, op);
        FILE* f = std::fopen((dir + "/" + c.name + ".pbm").c_str(), "wb");
        if (f == nullptr) return 1;
        std::fprintf(f, "P4\n%d %d\n", c.width, c.height);
        const int rowBytes = (c.width + 7) / 8;
        std::vector<uint8_t> row(static_cast<std::size_t>(rowBytes));
        for (int y = 0; y < c.height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < c.width; ++x)
                if (canvas.px[static_cast<std::size_t>(y) * c.width + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            std::fwrite(row.data(), 1, row.size(), f);
        }
        std::fclose(f);
        ++written;
    }
    std::printf("%d cases written to %s\n", written, dir.c_str());
    return 0;
}
