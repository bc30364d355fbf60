// Lays out and draws a run of UTF-16 text with a DC's font, alignment,
// background mode and text colour.
//
// Size: a height h > 0 is the character cell (the face's ascent + descent
// scaled to h pixels), h < 0 the em |h|, h = 0 a 16-pixel cell. A width
// w > 0 is the average (half-width) character width, so full-width
// ideographs are 2w wide; w = 0 keeps the face's proportions.
// Escapement e turns the baseline e / 10 degrees counter-clockwise on
// screen about the reference point, and the glyphs with it. The alignment
// flags place the reference point in that turned frame: left, right or the
// middle of the run's advance; top of the cell, baseline or bottom of the
// cell. Glyphs follow each other by their advances (no kerning, no shaping).
// Weights above the face's own are emboldened.
//
// Only pixels whose centres lie inside a glyph are inked; with an opaque
// background the run's cell is first filled white. Units without a glyph in
// any installed font, and unpaired surrogates, draw nothing and take no room.
//
// The placement is made once, by TextLayout, for every use of it: the
// raster fill of TextOutW and the outlines a vector DC records.
#pragma once

#include <cstdint>
#include <string_view>

#include "standin/objects.h"
#include "standin/text/font_cache.h"
#include "standin/text/outline_filler.h"

namespace kelvarion::standin {

// The text's axes on the device: the pen's start on the baseline, the unit
// vector along the baseline and the one towards the top of the glyphs.
struct TextAxes {
    PointD origin;
    PointD along;
    PointD up;

    PointD at(double alongPx, double upPx) const {
        return {origin.x + alongPx * along.x + upPx * up.x, origin.y + alongPx * along.y + upPx * up.y};
    }
};

// One glyph of a laid-out text, placed on the device.
struct PlacedGlyph {
    const GlyphOutline* outline;
    const TextAxes* axes;
    double pen;     // its origin along the baseline, pixels
    double sx, sy;  // pixels per font unit along and across the baseline

    PointD map(GlyphOutline::Point p) const { return axes->at(pen + p.x * sx, p.y * sy); }

    // The device box of the outline's control box.
    void bounds(double& xMin, double& yMin, double& xMax, double& yMax) const;

    // Walks the outline in device pixels: sink.move(p), sink.line(from, to),
    // sink.quadratic(from, control, to), sink.cubic(from, c1, c2, to); each
    // contour is closed by a line back to its start.
    template <typename Sink>
    void trace(Sink& sink) const;
};

// A text laid out with a font and an alignment at a reference point. The
// glyphs live in the font cache's scratch store until the next layout.
// A text's glyphs placed; the glyphs (and the outlines they hold) are the
// calling thread's scratch, kept while the layout lives, so one thread lays
// out one text at a time.
class TextLayout {
public:
    TextLayout() = default;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;
    ~TextLayout();

    // False when nothing can be drawn (no font, no glyph, no face).
    bool lay(const FontDescription& font, UINT align, int32_t x, int32_t y, std::u16string_view text);

    // The run's cell, its four corners in order around it.
    const PointD* cell() const { return cell_; }

    template <typename Visit>
    void forEachGlyph(Visit visit) const {
        double pen = 0;
        for (const ResolvedGlyph& glyph : *glyphs_) {
            visit(PlacedGlyph{glyph.outline.get(), &axes_, pen, glyph.alongScale, glyph.upScale});
            pen += glyph.outline->advance * glyph.alongScale;
        }
    }

private:
    std::vector<ResolvedGlyph>* glyphs_ = nullptr;
    TextAxes axes_{};
    PointD cell_[4] = {};
};

template <typename Sink>
void PlacedGlyph::trace(Sink& sink) const {
    const GlyphOutline& o = *outline;
    const GlyphOutline::Point* p = o.points.data();
    PointD start{}, current{};
    bool open = false;
    for (const uint8_t verb : o.verbs) {
        switch (verb) {
            case GlyphOutline::Move:
                if (open) sink.line(current, start);  // close the previous contour
                start = current = map(*p++);
                sink.move(start);
                open = true;
                break;
            case GlyphOutline::Line: {
                const PointD to = map(*p++);
                sink.line(current, to);
                current = to;
                break;
            }
            case GlyphOutline::Quadratic: {
                const PointD control = map(p[0]);
                const PointD to = map(p[1]);
                p += 2;
                sink.quadratic(current, control, to);
                current = to;
                break;
            }
            default: {
                const PointD c1 = map(p[0]);
                const PointD c2 = map(p[1]);
                const PointD to = map(p[2]);
                p += 3;
                sink.cubic(current, c1, c2, to);
                current = to;
                break;
            }
        }
    }
    if (open) sink.line(current, start);
}

void drawText(DeviceContext& context, int32_t x, int32_t y, std::u16string_view text);

}  // namespace kelvarion::standin
