// TextOutW: draws the units with the DC's font (see text_layout.h for how
// text is placed and inked).

#include <algorithm>
#include <vector>

#include "standin/text/font_cache.h"
#include "standin/text/text_layout.h"

namespace kelvarion::standin {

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

}  // namespace kelvarion::standin
