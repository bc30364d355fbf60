// Text as GDI draws it. Every rule below was measured on GDI (Wine 8's,
// with FreeType 2.12 and the same font files) drawing on a 1-bit DIB
// section; where a simpler model suggests itself, the comment says what
// it would have got wrong. The numbers are for AR PL UMing CN (1024
// units per em, winAscent 917, winDescent 155, xAvgCharWidth 512) unless
// another face is named.
#include "standin/text/text_layout.h"

#include <algorithm>
#include <cmath>

#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRIGONOMETRY_H

#include "standin/raster/span_writer.h"
#include "standin/text/font_cache.h"

namespace kelvarion::standin {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kDefaultCell = 16;  // pixels, for a height of 0
constexpr COLORREF kBackground = RGB(255, 255, 255);  // DCs keep GDI's default background
// The widest a glyph is stretched: far beyond any text, and small enough
// that FreeType's 16.16 products cannot overflow.
constexpr FT_Fixed kMaxWidthScale = FT_Fixed{1} << 24;

int requestedWeight(int32_t weight) { return weight <= 0 ? FW_NORMAL : std::min(weight, 1000); }

// The sizes GDI derives for one face from a font's height and width.
struct FaceMetrics {
    const OpenFace* face = nullptr;
    int32_t em = 0;
    int64_t ascent = 0;        // tmAscent
    int64_t descent = 0;       // tmDescent
    int64_t fullAdvance = 0;   // the advance of a full-width glyph
    FT_Fixed widthScale = 0x10000;  // 16.16, along the baseline
};

FaceMetrics metricsOf(const OpenFace& face, int32_t height, int32_t width) {
    FaceMetrics m;
    m.face = &face;
    const double upem = face.unitsPerEm;
    const double cell = face.ascent + face.descent;
    // The em, in whole pixels (not ascent + descent scaled to exactly h:
    // GDI does not). A cell height h > 0 gives round(h * upem /
    // (winAscent + winDescent)), one pixel less while that em's cell,
    // (winAscent + winDescent) * em / upem rounded, is taller than h:
    // UMing's cells of 40, 57, 80, 101, 120, 160, 200 get ems of 38, 54, 76,
    // 96, 115, 153, 191; AR PL UKai CN (997 + 133) at 101 gives 91.5, whose
    // cell of 101.5 rounds to 102, so 91. A height h < 0 is the em |h|.
    int64_t em = 0;
    if (height < 0) {
        em = -static_cast<int64_t>(height);
    } else {
        const double h = height == 0 ? kDefaultCell : height;
        em = std::llround(h * upem / cell);
        while (em > 1 && std::llround(cell * static_cast<double>(em) / upem) > h) --em;
    }
    m.em = static_cast<int32_t>(std::clamp<int64_t>(em, 1, kMaxEm));
    // The cell's ascent and descent are each rounded from the em, so the
    // cell may be a pixel taller or shorter than the height asked for
    // (UMing at 57: 48 + 8 = 56; at 32: 28 + 5 = 33). The alignment uses
    // these integers.
    m.ascent = std::llround(face.ascent * m.em / upem);
    m.descent = std::llround(face.descent * m.em / upem);
    // The face's own average width at the em, rounded (UMing at 153: 76.5
    // gives 77), never below a pixel.
    const double average = std::max<double>(1, std::llround(static_cast<double>(face.averageWidth) * m.em / upem));
    // A full-width glyph (see ResolvedGlyph::fullWidth) advances twice the
    // average width, in GDI's integer arithmetic: the average width in font
    // units, widened by the 16.16 width scale when a width is given, then
    // scaled to pixels by the em's 16.16 scale (em * 65536 / upem, rounded),
    // each product rounded as FT_MulFix rounds. So UMing at an odd em gets a
    // pixel more than the em (153 -> 154, 115 -> 116, 191 -> 192), and with
    // a width the advance is not simply 2w: at an em of 153 widths 70, 73
    // and 76 give 138, 144 and 150, 78, 81 and 84 give 156, 162 and 168, and
    // at an em of 103 a width of 49 gives 96.
    const auto emScale = static_cast<FT_Fixed>(std::llround(m.em * 65536.0 / upem));
    if (width == 0) {
        m.fullAdvance = 2 * static_cast<int64_t>(FT_MulFix(face.averageWidth, emScale));
        return m;
    }
    const double w = std::fabs(static_cast<double>(width));
    // A given width w becomes the average width, and the glyphs are
    // stretched by w over the face's own rounded average width, truncated
    // to 16.16 (w / 77 at UMing's em of 153, not w / 76.5, nor 2w over the
    // ideograph's advance: Noto Sans CJK SC, whose average width is 979 of
    // 1000 units, draws its ideographs at a width of 30 about 30 pixels
    // wide, not 60).
    m.widthScale = static_cast<FT_Fixed>(std::min(std::floor(w / average * 65536.0),
                                                  static_cast<double>(kMaxWidthScale)));
    m.fullAdvance = 2 * static_cast<int64_t>(FT_MulFix(FT_MulFix(face.averageWidth, m.widthScale), emScale));
    return m;
}

const FaceMetrics& metricsFor(std::vector<FaceMetrics>& known, const OpenFace& face, const FontDescription& font) {
    for (const FaceMetrics& m : known) {
        if (m.face == &face) return m;
    }
    known.push_back(metricsOf(face, font.height, font.width));
    return known.back();
}

// What one thread needs while it lays out and draws a text, kept between
// texts so that drawing allocates nothing once warm. Each thread has its
// own: threads draw at the same time.
struct TextScratch {
    std::vector<ResolvedGlyph> glyphs;
    std::vector<FaceMetrics> faces;
    std::vector<int64_t> steps;
    TextPlacement placement;
    GlyphRaster raster;
    OutlineFiller filler;
};

TextScratch& scratch() {
    thread_local TextScratch threadScratch;
    return threadScratch;
}

// Lets go of the outlines a text held once it is drawn.
struct GlyphsReleased {
    TextScratch& work;
    ~GlyphsReleased() {
        work.glyphs.clear();
        work.placement.glyphs.clear();
    }
};

bool placeWith(TextScratch& work, const FontDescription& font, UINT align, int32_t x, int32_t y,
               std::u16string_view text, TextPlacement& placement) {
    placement.glyphs.clear();
    if (text.empty()) return false;
    FontCache* cache = FontCache::get();
    if (cache == nullptr) return false;
    std::vector<ResolvedGlyph>& glyphs = work.glyphs;
    OpenFace* primary = nullptr;
    if (!cache->resolveText(cache->mappedFace(font.face, font.charSet), requestedWeight(font.weight), text, glyphs, primary)) return false;
    // Characters no font has take no room.
    std::erase_if(glyphs, [](const ResolvedGlyph& glyph) { return glyph.face == nullptr; });
    work.faces.clear();
    for (ResolvedGlyph& glyph : glyphs) glyph.em = metricsFor(work.faces, *glyph.face, font).em;
    cache->sizeGlyphs(glyphs);
    std::erase_if(glyphs, [](const ResolvedGlyph& glyph) { return glyph.outline == nullptr; });
    const FaceMetrics& cell = metricsFor(work.faces, *primary, font);

    // Advances are whole pixels: a full-width glyph's as metricsOf gives
    // it; every other glyph's the hinted advance, rounded, or with a given
    // width the hinted advance widened by the 16.16 width scale and rounded
    // up (UMing's N at an em of 38 advances 18, and 19 at a width of 20,
    // where the average width is 19; AR PL UKai CN's ideographs at an em of
    // 91 advance 91, and 81 at a width of 40, where it is 45). Simulated
    // bold adds a pixel. No kerning. Each glyph has two hinted advances
    // (glyph_outline.cpp): the run's extent T, which aligns it, sums the
    // metric ones, the pen moves by the drawn ones.
    auto advanceOf = [&](const ResolvedGlyph& glyph, FT_Pos hinted) {
        const FaceMetrics& m = metricsFor(work.faces, *glyph.face, font);
        int64_t advance = 0;
        if (glyph.fullWidth) {
            advance = m.fullAdvance;
        } else if (font.width == 0) {
            advance = (hinted + 32) >> 6;
        } else {
            advance = (FT_MulFix(hinted, m.widthScale) + 63) >> 6;
        }
        return advance + (glyph.simulatedBold ? 1 : 0);
    };
    std::vector<int64_t>& steps = work.steps;
    steps.clear();
    int64_t total = 0;
    for (const ResolvedGlyph& glyph : glyphs) {
        total += advanceOf(glyph, glyph.outline->advance);
        steps.push_back(advanceOf(glyph, glyph.outline->drawnAdvance));
    }

    // The escapement turns counter-clockwise on screen (y down), about the
    // reference point, and the glyphs with it (the orientation is taken to
    // be the escapement, as the library always sets it).
    const double angle = (font.escapement % 3600) * kPi / 1800.0;
    const double c = std::cos(angle), s = std::sin(angle);
    // The pen starts at the reference point moved by two integer vectors
    // (not the exact middle, top or bottom: GDI's start is a whole pixel):
    // along the baseline by the alignment (TA_CENTER: exactly half the run's
    // integer advance T, not an integer half; TA_RIGHT: T), each component
    // truncated toward zero; and across it to the baseline (TA_TOP: tmAscent
    // down the turned frame, TA_BOTTOM: tmDescent up), each component
    // floored. So at escapement 0 an odd T centres half a pixel left (T = 97
    // starts at x - 48), and at 1800 or 900, where sin or cos is 1e-16
    // rather than 0, the floor moves the text a whole pixel (国 at a cell of
    // 101, bold, TA_CENTER | TA_BOTTOM, turned 1800, starts at x 210, not
    // 211; with TA_TOP at 211). Rounding instead leaves 61 of 90 turned
    // texts a pixel off.
    double along = 0;
    if ((align & TA_CENTER) == TA_CENTER) {
        along = -static_cast<double>(total) / 2.0;
    } else if (align & TA_RIGHT) {
        along = -static_cast<double>(total);
    }
    double across = 0;  // TA_BASELINE
    if ((align & TA_BASELINE) != TA_BASELINE) {
        across = (align & TA_BOTTOM) ? -static_cast<double>(cell.descent) : static_cast<double>(cell.ascent);
    }
    const int64_t startX = x + static_cast<int64_t>(std::trunc(along * c)) + static_cast<int64_t>(std::floor(across * s));
    const int64_t startY = y + static_cast<int64_t>(std::trunc(-along * s)) + static_cast<int64_t>(std::floor(across * c));

    // Each glyph widens, then turns: two 16.16 matrices, the width's
    // {scale, 0, 0, 1} and the turn's {cos, -sin, sin, cos}, multiplied by
    // FreeType (a matrix of doubles leaves 1-12 pixels elsewhere in 15 of 80
    // widened texts). The turn is FreeType's own unit vector of the angle in
    // 16.16 degrees (FT_Vector_Unit), not cos and sin rounded to 16.16: so
    // 61 escapements from -900 to 900 of a glyph 124 pixels high come out as
    // GDI draws them, where the rounded cosine and sine left 2 of them 1-3
    // pixels off.
    FT_Vector unit;
    FT_Vector_Unit(&unit, static_cast<FT_Angle>(std::lround((font.escapement % 3600) / 10.0 * 65536.0)));
    const FT_Matrix turn{unit.x, -unit.y, unit.y, unit.x};
    // Glyph i starts at the pen start plus the integer sum A of the (drawn)
    // advances before it, turned, each component truncated toward zero (not
    // stepped from glyph to glyph).
    int64_t before = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const FaceMetrics& m = metricsFor(work.faces, *glyphs[i].face, font);
        PlacedGlyph placed;
        placed.outline = std::move(glyphs[i].outline);
        placed.matrix = {m.widthScale, 0, 0, 0x10000};
        FT_Matrix_Multiply(&turn, &placed.matrix);
        placed.identity = placed.matrix.xx == 0x10000 && placed.matrix.xy == 0 && placed.matrix.yx == 0 &&
                          placed.matrix.yy == 0x10000;
        const double a = static_cast<double>(before);
        placed.penX = startX + static_cast<int64_t>(std::trunc(a * c));
        placed.penY = startY + static_cast<int64_t>(std::trunc(-a * s));
        placed.ascent = cell.ascent;
        placed.descent = cell.descent;
        placement.glyphs.push_back(std::move(placed));
        before += steps[i];
    }

    // The cell: the run's advance along the baseline, tmAscent above it and
    // tmDescent below, from the pen start.
    const PointD alongUnit{c, -s}, upUnit{-s, -c};
    auto at = [&](double a, double u) {
        return PointD{static_cast<double>(startX) + a * alongUnit.x + u * upUnit.x,
                      static_cast<double>(startY) + a * alongUnit.y + u * upUnit.y};
    };
    const double t = static_cast<double>(total);
    placement.cell[0] = at(0, static_cast<double>(cell.ascent));
    placement.cell[1] = at(t, static_cast<double>(cell.ascent));
    placement.cell[2] = at(t, -static_cast<double>(cell.descent));
    placement.cell[3] = at(0, -static_cast<double>(cell.descent));
    return !placement.glyphs.empty();
}

}  // namespace

bool placeText(const FontDescription& font, UINT align, int32_t x, int32_t y, std::u16string_view text,
               TextPlacement& placement) {
    TextScratch& work = scratch();
    const bool placed = placeWith(work, font, align, x, y, text, placement);
    work.glyphs.clear();
    return placed;
}

namespace {

// Glyphs of more pixels than this are not kept: a glyph that large is seen
// only in part, and only that part is rendered.
constexpr int64_t kMaxKeptGlyphPixels = int64_t{1} << 22;
// Nor glyphs longer than this either way: FreeType's monochrome rasteriser
// takes minutes over a glyph a pixel wide and tens of thousands tall (a
// narrow character drawn at a huge height), and only its part on the bitmap
// is seen anyway.
constexpr int64_t kMaxKeptGlyphSide = 4096;

// Renders `outline` (already transformed) into the pixel box x0 ... x1 - 1,
// y0 ... y1 - 1 (y counted up from the baseline) and calls each(row, begin,
// end) for every run of inked pixels, row counted down from y1 - 1 (row 0)
// and columns from x0 (column 0). False when FreeType refuses it.
template <typename Each>
bool render(FT_Outline& outline, FT_Library library, GlyphRaster& raster, int64_t x0, int64_t x1,
            int64_t y0, int64_t y1, Each each) {
    // Rendering: FreeType's monochrome rasteriser, which inks the pixels
    // whose centres lie inside the outline and keeps thin strokes with its
    // dropout control, as GDI's glyph bitmaps do (without dropout control
    // 3 glyphs of 331 texts lost 3 pixels). Sampling the
    // unhinted outline at pixel centres puts 5-7 % of a glyph's ink elsewhere.
    FT_Outline_Translate(&outline, -x0 * 64, -y0 * 64);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = static_cast<unsigned>(x1 - x0);
    bitmap.rows = static_cast<unsigned>(y1 - y0);
    bitmap.pitch = static_cast<int>((bitmap.width + 7) / 8);
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    bitmap.num_grays = 2;
    raster.bits.assign(static_cast<std::size_t>(bitmap.pitch) * bitmap.rows, 0);
    bitmap.buffer = raster.bits.data();
    if (FT_Outline_Get_Bitmap(library, &outline, &bitmap) != 0) return false;
    const unsigned bytes = static_cast<unsigned>(bitmap.pitch);
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const unsigned char* row = bitmap.buffer + static_cast<std::size_t>(r) * bytes;
        // Runs of set bits, a byte at a time where a byte is all one or the other.
        bool inside = false;
        unsigned begin = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            const unsigned char b = row[i];
            if (b == (inside ? 0xFF : 0x00)) continue;
            for (unsigned bit = 0; bit < 8; ++bit) {
                const bool set = (b >> (7 - bit)) & 1;
                if (set == inside) continue;
                if (set) {
                    begin = 8 * i + bit;
                } else {
                    each(r, begin, 8 * i + bit);
                }
                inside = set;
            }
        }
        // Padding bits are never set.
        if (inside) each(r, begin, bitmap.width);
    }
    return true;
}

}  // namespace

void inkGlyph(const PlacedGlyph& glyph, FontCache& cache, const SpanWriter& ink, GlyphRaster& raster) {
    const GlyphOutline& source = *glyph.outline;
    if (source.empty()) return;
    const Bitmap& target = ink.bitmap();
    auto paint = [&](const GlyphPixels& pixels) {
        if (glyph.penX + pixels.right <= 0 || glyph.penX + pixels.left >= target.width ||
            glyph.penY + pixels.bottom <= 0 || glyph.penY + pixels.top >= target.height) {
            return;
        }
        for (const GlyphSpan& span : pixels.spans) {
            ink.fillRowWide(glyph.penY + span.y, glyph.penX + span.x0, glyph.penX + span.x1);
        }
    };
    if (const std::shared_ptr<const GlyphPixels> kept = cache.findPixels(source, glyph.matrix, glyph.ascent, glyph.descent)) {
        paint(*kept);
        return;
    }
    raster.points.assign(source.points.begin(), source.points.end());
    FT_Outline outline = source.view(raster.points.data());
    if (!glyph.identity) FT_Outline_Transform(&outline, &glyph.matrix);
    // The glyph's pixels: columns x0 ... x1 - 1 right of the pen, rows
    // y0 ... y1 - 1 counted up from the baseline, ORed into the bitmap (what
    // lies under a glyph's paper stays). GDI renders a glyph into its
    // metrics box clipped to the font's cell (the top to tmAscent, the
    // bottom to tmDescent), its four corners turned by the glyph's matrix
    // (FT_Vector_Transform, as the outline's points) and the box of those
    // rounded out to whole pixels (GetGlyphOutline's black box and origin
    // under Wine are exactly that box); what of the outline lies outside it
    // is not drawn: 章 at an em of 180, bold, loses its top two rows, which
    // rise above the cell. The bitmap FreeType renders into is that
    // box within the turned outline's own control box: its monochrome
    // rasteriser, whose dropout pixels depend on the bands it cuts a large
    // glyph into, sizes its pool in longs, so the 64-bit build here cuts
    // other bands than the 32-bit one under GDI, and no extent gives GDI's
    // pixels of every large turned glyph (GDI's own box left 83 pixels of
    // 68 seals at 400-600 dpi elsewhere, the control box alone 71, the two
    // together 57).
    const FT_Pos top = std::min<FT_Pos>(source.boxTop, static_cast<FT_Pos>(glyph.ascent) * 64);
    const FT_Pos bottom = std::max<FT_Pos>(source.boxTop - source.boxHeight, -static_cast<FT_Pos>(glyph.descent) * 64);
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    FT_BBox cell{};
    for (int corner = 0; corner < 4; ++corner) {
        FT_Vector v{corner & 1 ? source.boxLeft + source.boxWidth : source.boxLeft, corner & 2 ? bottom : top};
        if (!glyph.identity) FT_Vector_Transform(&v, &glyph.matrix);
        if (corner == 0) {
            cell = {v.x, v.y, v.x, v.y};
            continue;
        }
        cell.xMin = std::min(cell.xMin, v.x);
        cell.xMax = std::max(cell.xMax, v.x);
        cell.yMin = std::min(cell.yMin, v.y);
        cell.yMax = std::max(cell.yMax, v.y);
    }
    int64_t x0 = std::max(box.xMin, cell.xMin) >> 6, x1 = (std::min(box.xMax, cell.xMax) + 63) >> 6;
    int64_t y0 = std::max(box.yMin, cell.yMin) >> 6, y1 = (std::min(box.yMax, cell.yMax) + 63) >> 6;
    if (x0 >= x1 || y0 >= y1) return;
    if ((x1 - x0) * (y1 - y0) <= kMaxKeptGlyphPixels && x1 - x0 <= kMaxKeptGlyphSide && y1 - y0 <= kMaxKeptGlyphSide) {
        auto pixels = std::make_shared<GlyphPixels>();
        const bool rendered = render(outline, cache.library(), raster, x0, x1, y0, y1, [&](unsigned r, unsigned a, unsigned b) {
            pixels->spans.push_back({static_cast<int32_t>(r - y1), static_cast<int32_t>(x0 + a), static_cast<int32_t>(x0 + b)});
        });
        if (!rendered) return;
        pixels->left = static_cast<int32_t>(x0);
        pixels->right = static_cast<int32_t>(x1);
        pixels->top = static_cast<int32_t>(-y1);
        pixels->bottom = static_cast<int32_t>(-y0);
        paint(*pixels);
        cache.keepPixels(source, glyph.matrix, glyph.ascent, glyph.descent, std::move(pixels));
        return;
    }
    // Only the part on the bitmap, of a glyph too large to keep.
    x0 = std::max<int64_t>(x0, -glyph.penX);
    x1 = std::min<int64_t>(x1, target.width - glyph.penX);
    y0 = std::max<int64_t>(y0, glyph.penY - target.height);
    y1 = std::min<int64_t>(y1, glyph.penY);
    if (x0 >= x1 || y0 >= y1) return;
    render(outline, cache.library(), raster, x0, x1, y0, y1, [&](unsigned r, unsigned a, unsigned b) {
        ink.fillRowWide(glyph.penY - y1 + r, glyph.penX + x0 + a, glyph.penX + x0 + b);
    });
}

void drawText(DeviceContext& context, int32_t x, int32_t y, std::u16string_view text) {
    Bitmap* bitmap = context.bitmap;
    if (bitmap == nullptr || context.font == nullptr) return;
    TextScratch& work = scratch();
    const GlyphsReleased released{work};
    TextPlacement& placement = work.placement;
    if (!placeWith(work, context.font->description, context.textAlign, x, y, text, placement)) return;
    if (context.bkMode == OPAQUE) {
        OutlineFiller& filler = work.filler;
        filler.reset(bitmap->width, bitmap->height);
        for (int i = 0; i < 4; ++i) filler.addLine(placement.cell[i], placement.cell[(i + 1) % 4]);
        filler.fill(false, SpanWriter(*bitmap, kBackground));
    }
    FontCache* cache = FontCache::get();
    const SpanWriter ink(*bitmap, context.textColour);
    for (const PlacedGlyph& glyph : placement.glyphs) inkGlyph(glyph, *cache, ink, work.raster);
}

}  // namespace kelvarion::standin
