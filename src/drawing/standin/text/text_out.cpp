// TextOutW: draws the units with the DC's font (see text_layout.h for how
// text is placed and inked); TextOutlines: the same glyphs as outlines.

#include <algorithm>
#include <vector>

#include <ft2build.h>
#include FT_OUTLINE_H

#include "standin/text/font_cache.h"
#include "standin/text/text_layout.h"

namespace kelvarion::standin {
namespace {

// Collects a placed glyph's outline, already turned and widened, as a path
// in device pixels; each contour closed.
struct PathSink {
    const PlacedGlyph& glyph;
    Path& path;

    // Every callback maps its points here, control points as well as end points, so a curve keeps
    // its shape in device pixels.
    PathPoint at(const FT_Vector* v) const {
        const PointD p = devicePoint(glyph, *v);
        return {p.x, p.y};
    }
    static PathSink& of(void* user) { return *static_cast<PathSink*>(user); }
    // FreeType reports where a contour starts but not where it ends, so each start closes the
    // contour before it. The last contour has no successor and is closed by TextOutlines after the
    // decomposition. Returning 0 lets the decomposition go on.
    static int move(const FT_Vector* to, void* user) {
        PathSink& sink = of(user);
        if (!sink.path.empty()) sink.path.close();
        sink.path.moveTo(sink.at(to));
        return 0;
    }
    static int line(const FT_Vector* to, void* user) {
        of(user).path.lineTo(of(user).at(to));
        return 0;
    }
    static int conic(const FT_Vector* control, const FT_Vector* to, void* user) {
        of(user).path.quadTo(of(user).at(control), of(user).at(to));
        return 0;
    }
    static int cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        of(user).path.cubicTo(of(user).at(c1), of(user).at(c2), of(user).at(to));
        return 0;
    }
};

}  // namespace

BOOL TextOutW(HDC dc, int x, int y, const char16_t* string, int count) {
    DeviceContext* context = findDc(dc);
    // A null string is accepted only with a count of 0, which succeeds without drawing as long as
    // the DC is found.
    if (context == nullptr || (string == nullptr && count > 0) || count < 0) return FALSE;
    if (count == 0) return TRUE;
    // A shortage of memory while the text is laid out throws std::bad_alloc
    // (see standin_gdi.h).
    drawText(*context, x, y, std::u16string_view(string, static_cast<std::size_t>(count)));
    return TRUE;
}

// Fills every entry with the missing mark first and then overwrites those that resolve to a glyph.
// Bad arguments give GDI_ERROR; a DC without a font, or a font that cannot be resolved, still
// returns count, with all entries left marked.
DWORD GetGlyphIndicesW(HDC dc, const char16_t* string, int count, uint16_t* indices, DWORD flags) {
    const DeviceContext* context = findDc(dc);
    if (context == nullptr || count < 0 || (count > 0 && (string == nullptr || indices == nullptr))) {
        return GDI_ERROR;
    }
    const auto missing = static_cast<uint16_t>((flags & GGI_MARK_NONEXISTING_GLYPHS) != 0 ? 0xFFFF : 0);
    std::fill(indices, indices + count, missing);
    if (count == 0 || context->font == nullptr) return static_cast<DWORD>(count);
    FontCache* cache = FontCache::get();
    if (cache == nullptr) return static_cast<DWORD>(count);
    const std::u16string_view text(string, static_cast<std::size_t>(count));
    const FontDescription& font = context->font->description;
    std::vector<ResolvedGlyph> glyphs;
    OpenFace* primary = nullptr;
    // A weight of 0 or less means normal, and larger ones stop at 1000: 0 becomes 400, 1200
    // becomes 1000.
    const int weight = font.weight <= 0 ? FW_NORMAL : std::min(font.weight, 1000);
    if (!cache->resolveText(cache->mappedFace(font.face, font.charSet), weight, text, glyphs, primary)) return static_cast<DWORD>(count);
    for (const ResolvedGlyph& glyph : glyphs) {
        if (glyph.face == nullptr) continue;
        const auto index = static_cast<uint16_t>(glyph.index);
        indices[glyph.unit] = index;
        // The result has one entry per UTF-16 unit, not per character: for a surrogate pair at
        // units 3 and 4, glyph.unit is 3 and both entries get the same index.
        const bool pair = text[glyph.unit] >= 0xD800 && text[glyph.unit] <= 0xDBFF;
        if (pair) indices[glyph.unit + 1] = index;
    }
    return static_cast<DWORD>(count);
}

// Needs no DC: the font comes from the LOGFONTW. On failure, empty text included, both lists are
// left empty and out.cell is not written.
bool TextOutlines(const LOGFONTW& font, UINT align, int x, int y, const char16_t* string, int count,
                  TextOutline& out) {
    out.glyphs.clear();
    out.evenOdd.clear();
    if ((string == nullptr && count > 0) || count <= 0) return false;
    FontDescription description;
    description.height = font.lfHeight;
    description.width = font.lfWidth;
    description.escapement = font.lfEscapement;
    description.orientation = font.lfOrientation;
    description.weight = font.lfWeight;
    const auto* face = font.lfFaceName;
    // A name that fills all 32 units has no terminator, so the search is bounded by the array.
    description.face.assign(face, std::find(face, face + 32, u'\0'));
    TextPlacement placement;
    if (!placeText(description, align, x, y, std::u16string_view(string, static_cast<std::size_t>(count)),
                   placement)) {
        return false;
    }
    for (int i = 0; i < 4; ++i) out.cell[i] = {placement.cell[i].x, placement.cell[i].y};
    // The two zeros are FreeType's shift and delta: coordinates reach the callbacks unscaled.
    static constexpr FT_Outline_Funcs kFuncs{&PathSink::move, &PathSink::line, &PathSink::conic,
                                             &PathSink::cubic, 0, 0};
    std::vector<FT_Vector> points;
    for (const PlacedGlyph& glyph : placement.glyphs) {
        const GlyphOutline& source = *glyph.outline;
        // Glyphs without an outline add no entry, so out.glyphs can be shorter than the text.
        if (source.empty()) continue;
        // FT_Outline_Transform writes in place, so it works on a copy and the glyph's own outline
        // stays unchanged.
        points.assign(source.points.begin(), source.points.end());
        FT_Outline outline = source.view(points.data());
        if (!glyph.identity) FT_Outline_Transform(&outline, &glyph.matrix);
        // The sink keeps a reference into out.glyphs, so nothing may be added to that list until
        // the decomposition is done.
        Path& path = out.glyphs.emplace_back();
        PathSink sink{glyph, path};
        if (FT_Outline_Decompose(&outline, &kFuncs, &sink) != 0) {
            // Drops the partly built path before evenOdd gets its entry, which keeps the two lists
            // parallel.
            out.glyphs.pop_back();
            continue;
        }
        path.close();
        out.evenOdd.push_back((source.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0 ? 1 : 0);
    }
    return true;
}

}  // namespace kelvarion::standin
