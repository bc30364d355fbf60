#include "standin/text/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

// Feeds a placed outline to the scan converter.
struct FillerSink {
    OutlineFiller& filler;
    void move(PointD) {}
    void line(PointD from, PointD to) { filler.addLine(from, to); }
    void quadratic(PointD from, PointD c, PointD to) { filler.addQuadratic(from, c, to); }
    void cubic(PointD from, PointD c1, PointD c2, PointD to) { filler.addCubic(from, c1, c2, to); }
};

void drawGlyph(const PlacedGlyph& glyph, Bitmap& bitmap, OutlineFiller& filler, const SpanWriter& ink) {
    if (glyph.outline->verbs.empty()) return;
    // Skip glyphs wholly off the bitmap, as most of a huge text is.
    double xMin, yMin, xMax, yMax;
    glyph.bounds(xMin, yMin, xMax, yMax);
    if (!(xMax >= 0 && yMax >= 0 && xMin <= bitmap.width && yMin <= bitmap.height)) return;
    filler.reset(bitmap.width, bitmap.height);
    FillerSink sink{filler};
    glyph.trace(sink);
    filler.fill(glyph.outline->evenOdd, ink);
}

}  // namespace

void PlacedGlyph::bounds(double& xMin, double& yMin, double& xMax, double& yMax) const {
    const GlyphOutline& o = *outline;
    const PointD corners[4] = {map({o.xMin, o.yMin}), map({o.xMax, o.yMin}), map({o.xMin, o.yMax}),
                               map({o.xMax, o.yMax})};
    xMin = xMax = corners[0].x;
    yMin = yMax = corners[0].y;
    for (const PointD& c : corners) {
        xMin = std::min(xMin, c.x);
        xMax = std::max(xMax, c.x);
        yMin = std::min(yMin, c.y);
        yMax = std::max(yMax, c.y);
    }
}

namespace {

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

}  // namespace

// Lets go of the outlines the text held.
TextLayout::~TextLayout() {
    if (glyphs_ != nullptr) glyphs_->clear();
}

bool TextLayout::lay(const FontDescription& font, UINT align, int32_t x, int32_t y, std::u16string_view text) {
    if (glyphs_ != nullptr) glyphs_->clear();
    glyphs_ = nullptr;
    if (text.empty()) return false;
    FontCache* cache = FontCache::get();
    if (cache == nullptr) return false;
    std::vector<ResolvedGlyph>& glyphs = scratch().glyphs;
    glyphs_ = &glyphs;
    OpenFace* primary = nullptr;
    if (!cache->resolveText(font.face, requestedWeight(font.weight), text, glyphs, primary)) return false;

    // Centred and right-aligned text needs the whole advance before the
    // first glyph is placed. Characters no font has take no room.
    std::erase_if(glyphs, [](const ResolvedGlyph& glyph) { return glyph.outline == nullptr; });
    double advance = 0;
    for (ResolvedGlyph& glyph : glyphs) {
        glyph.upScale = upScale(*glyph.face, font.height);
        glyph.alongScale = alongScale(*glyph.face, glyph.strength, font.width, glyph.upScale);
        advance += glyph.outline->advance * glyph.alongScale;
    }
    if (glyphs.empty()) return false;

    const double primaryScale = upScale(*primary, font.height);
    const double ascent = primary->ascent * primaryScale;
    const double descent = primary->descent * primaryScale;
    // Screen y grows downwards: counter-clockwise on screen turns the
    // baseline towards -y.
    const double angle = (font.escapement % 3600) * kPi / 1800.0;
    axes_ = TextAxes{{static_cast<double>(x), static_cast<double>(y)},
                     {std::cos(angle), -std::sin(angle)},
                     {-std::sin(angle), -std::cos(angle)}};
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
    axes_.origin = axes_.at(startAlong, startUp);
    cell_[0] = axes_.at(0, ascent);
    cell_[1] = axes_.at(advance, ascent);
    cell_[2] = axes_.at(advance, -descent);
    cell_[3] = axes_.at(0, -descent);
    return true;
}

void drawText(DeviceContext& context, int32_t x, int32_t y, std::u16string_view text) {
    Bitmap* bitmap = context.bitmap;
    if (bitmap == nullptr || context.font == nullptr || text.empty()) return;
    TextLayout layout;
    if (!layout.lay(context.font->description, context.textAlign, x, y, text)) return;
    OutlineFiller& filler = scratch().filler;
    if (context.bkMode == OPAQUE) {
        filler.reset(bitmap->width, bitmap->height);
        const PointD* cell = layout.cell();
        for (int i = 0; i < 4; ++i) filler.addLine(cell[i], cell[(i + 1) % 4]);
        filler.fill(false, SpanWriter(*bitmap, kBackground));
    }
    const SpanWriter ink(*bitmap, context.textColour);
    layout.forEachGlyph([&](const PlacedGlyph& glyph) { drawGlyph(glyph, *bitmap, filler, ink); });
}

}  // namespace kelvarion::standin
