#include "standin/text/text_layout.h"

#include <algorithm>
#include <cmath>

#include "standin/raster/span_writer.h"
#include "standin/text/font_cache.h"
#include "standin/text/outline_filler.h"

namespace kelvarion::standin {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultCell = 16;  // pixels, for a height of 0
constexpr COLORREF kBackground = RGB(255, 255, 255);  // DCs keep GDI's default background

int requestedWeight(int32_t weight) { return weight <= 0 ? FW_NORMAL : std::min(weight, 1000); }

// Pixels per font unit across the baseline.
double upScale(const OpenFace& face, int32_t height) {
    if (height > 0) return height / (face.ascent + face.descent);
    // As a double, the magnitude of INT_MIN does not overflow.
    if (height < 0) return -static_cast<double>(height) / face.unitsPerEm;
    return kDefaultCell / (face.ascent + face.descent);
}

// Pixels per font unit along the baseline: a full-width ideograph spans
// twice the average character width.
double alongScale(const OpenFace& face, FT_Pos strength, int32_t width, double up) {
    if (width == 0) return up;
    return 2.0 * std::fabs(static_cast<double>(width)) /
           (face.ideographAdvance + static_cast<double>(strength));
}

// The text's axes on screen: the pen's start on the baseline, the unit
// vector along the baseline and the one towards the top of the glyphs.
struct TextAxes {
    PointD origin;
    PointD along;
    PointD up;
};

PointD at(const TextAxes& f, double alongPx, double upPx) {
    return {f.origin.x + alongPx * f.along.x + upPx * f.up.x,
            f.origin.y + alongPx * f.along.y + upPx * f.up.y};
}

void drawGlyph(const ResolvedGlyph& glyph, const TextAxes& axes, double pen, Bitmap& bitmap,
               OutlineFiller& filler, const SpanWriter& ink) {
    const GlyphOutline& outline = *glyph.outline;
    if (outline.verbs.empty()) return;
    const double sx = glyph.alongScale;
    const double sy = glyph.upScale;
    auto map = [&](GlyphOutline::Point p) { return at(axes, pen + p.x * sx, p.y * sy); };

    // Skip glyphs wholly off the bitmap, as most of a huge text is.
    const PointD corners[4] = {map({outline.xMin, outline.yMin}), map({outline.xMax, outline.yMin}),
                               map({outline.xMin, outline.yMax}), map({outline.xMax, outline.yMax})};
    double xMin = corners[0].x, xMax = xMin, yMin = corners[0].y, yMax = yMin;
    for (const PointD& c : corners) {
        xMin = std::min(xMin, c.x);
        xMax = std::max(xMax, c.x);
        yMin = std::min(yMin, c.y);
        yMax = std::max(yMax, c.y);
    }
    if (!(xMax >= 0 && yMax >= 0 && xMin <= bitmap.width && yMin <= bitmap.height)) return;

    filler.reset(bitmap.width, bitmap.height);
    const GlyphOutline::Point* p = outline.points.data();
    PointD start{}, current{};
    for (const uint8_t verb : outline.verbs) {
        switch (verb) {
            case GlyphOutline::Move:
                filler.addLine(current, start);  // close the previous contour
                start = current = map(*p++);
                break;
            case GlyphOutline::Line: {
                const PointD to = map(*p++);
                filler.addLine(current, to);
                current = to;
                break;
            }
            case GlyphOutline::Quadratic: {
                const PointD control = map(p[0]);
                const PointD to = map(p[1]);
                p += 2;
                filler.addQuadratic(current, control, to);
                current = to;
                break;
            }
            default: {
                const PointD c1 = map(p[0]);
                const PointD c2 = map(p[1]);
                const PointD to = map(p[2]);
                p += 3;
                filler.addCubic(current, c1, c2, to);
                current = to;
                break;
            }
        }
    }
    filler.addLine(current, start);
    filler.fill(outline.evenOdd, ink);
}

// What one thread needs while it lays out and draws a text, kept between
// texts so that drawing allocates nothing once warm. Each thread has its
// own: threads draw at the same time.
struct TextScratch {
    std::vector<ResolvedGlyph> glyphs;
    OutlineFiller filler;
};

TextScratch& scratch() {
    thread_local TextScratch threadScratch;
    return threadScratch;
}

// Lets go of the outlines a text held once it is drawn.
struct GlyphsReleased {
    std::vector<ResolvedGlyph>& glyphs;
    ~GlyphsReleased() { glyphs.clear(); }
};

}  // namespace

void drawText(DeviceContext& context, int32_t x, int32_t y, std::u16string_view text) {
    Bitmap* bitmap = context.bitmap;
    if (bitmap == nullptr || context.font == nullptr || text.empty()) return;
    FontCache* cache = FontCache::get();
    if (cache == nullptr) return;
    const FontDescription& font = context.font->description;
    TextScratch& work = scratch();
    std::vector<ResolvedGlyph>& glyphs = work.glyphs;
    const GlyphsReleased released{glyphs};
    OpenFace* primary = nullptr;
    if (!cache->resolveText(font.face, requestedWeight(font.weight), text, glyphs, primary)) return;

    // Centred and right-aligned text needs the whole advance before the
    // first glyph is placed. Characters no font has take no room.
    std::erase_if(glyphs, [](const ResolvedGlyph& glyph) { return glyph.outline == nullptr; });
    double advance = 0;
    for (ResolvedGlyph& glyph : glyphs) {
        glyph.upScale = upScale(*glyph.face, font.height);
        glyph.alongScale = alongScale(*glyph.face, glyph.strength, font.width, glyph.upScale);
        advance += glyph.outline->advance * glyph.alongScale;
    }
    if (glyphs.empty()) return;

    const double primaryScale = upScale(*primary, font.height);
    const double ascent = primary->ascent * primaryScale;
    const double descent = primary->descent * primaryScale;
    // Screen y grows downwards: counter-clockwise on screen turns the
    // baseline towards -y.
    const double angle = (font.escapement % 3600) * kPi / 1800.0;
    TextAxes axes{{static_cast<double>(x), static_cast<double>(y)},
                {std::cos(angle), -std::sin(angle)},
                {-std::sin(angle), -std::cos(angle)}};
    const UINT align = context.textAlign;
    double startAlong = 0;
    if ((align & TA_CENTER) == TA_CENTER) {
        startAlong = -advance / 2;
    } else if (align & TA_RIGHT) {
        startAlong = -advance;
    }
    double startUp = 0;  // TA_BASELINE
    if ((align & TA_BASELINE) != TA_BASELINE) {
        startUp = (align & TA_BOTTOM) ? descent : -ascent;
    }
    axes.origin = at(axes, startAlong, startUp);

    OutlineFiller& filler = work.filler;
    if (context.bkMode == OPAQUE) {
        filler.reset(bitmap->width, bitmap->height);
        const PointD cell[4] = {at(axes, 0, ascent), at(axes, advance, ascent),
                                at(axes, advance, -descent), at(axes, 0, -descent)};
        for (int i = 0; i < 4; ++i) filler.addLine(cell[i], cell[(i + 1) % 4]);
        filler.fill(false, SpanWriter(*bitmap, kBackground));
    }
    const SpanWriter ink(*bitmap, context.textColour);
    double pen = 0;
    for (const ResolvedGlyph& glyph : glyphs) {
        drawGlyph(glyph, axes, pen, *bitmap, filler, ink);
        pen += glyph.outline->advance * glyph.alongScale;
    }
}

}  // namespace kelvarion::standin
