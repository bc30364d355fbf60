// TextOutW: draws the units with the DC's font (see text_layout.h for how
// text is placed and inked); TextOutlines: the same glyphs as outlines.

#include <algorithm>
#include <vector>

#include "standin/text/font_cache.h"
#include "standin/text/text_layout.h"

namespace kelvarion::standin {
namespace {

// Collects a placed outline as a path.
struct PathSink {
    Path& path;
    void move(PointD p) { path.moveTo({p.x, p.y}); }
    void line(PointD, PointD to) { path.lineTo({to.x, to.y}); }
    void quadratic(PointD, PointD c, PointD to) { path.quadTo({c.x, c.y}, {to.x, to.y}); }
    void cubic(PointD, PointD c1, PointD c2, PointD to) { path.cubicTo({c1.x, c1.y}, {c2.x, c2.y}, {to.x, to.y}); }
};

}  // namespace

BOOL TextOutW(HDC dc, int x, int y, const char16_t* string, int count) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr || (string == nullptr && count > 0) || count < 0) return FALSE;
    if (count == 0) return TRUE;
    // A shortage of memory while the text is laid out throws std::bad_alloc
    // (see standin_gdi.h).
    drawText(*context, x, y, std::u16string_view(string, static_cast<std::size_t>(count)));
    return TRUE;
}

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
    const int weight = font.weight <= 0 ? FW_NORMAL : std::min(font.weight, 1000);
    if (!cache->resolveText(font.face, weight, text, glyphs, primary)) return static_cast<DWORD>(count);
    for (const ResolvedGlyph& glyph : glyphs) {
        if (glyph.outline == nullptr) continue;
        const auto index = static_cast<uint16_t>(glyph.index);
        indices[glyph.unit] = index;
        const bool pair = text[glyph.unit] >= 0xD800 && text[glyph.unit] <= 0xDBFF;
        if (pair) indices[glyph.unit + 1] = index;
    }
    return static_cast<DWORD>(count);
}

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
    description.face.assign(face, std::find(face, face + 32, u'\0'));
    TextLayout layout;
    if (!layout.lay(description, align, x, y, std::u16string_view(string, static_cast<std::size_t>(count)))) {
        return false;
    }
    for (int i = 0; i < 4; ++i) out.cell[i] = {layout.cell()[i].x, layout.cell()[i].y};
    layout.forEachGlyph([&](const PlacedGlyph& glyph) {
        if (glyph.outline->verbs.empty()) return;
        Path& path = out.glyphs.emplace_back();
        PathSink sink{path};
        glyph.trace(sink);
        path.close();
        out.evenOdd.push_back(glyph.outline->evenOdd ? 1 : 0);
    });
    return true;
}

}  // namespace kelvarion::standin
