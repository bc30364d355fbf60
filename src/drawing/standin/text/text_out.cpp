// TextOutW: draws the units with the DC's font (see text_layout.h for how
// text is placed and inked); TextOutlines: the same glyphs as outlines.

#include <algorithm>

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
