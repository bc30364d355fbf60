// Closed figures: Rectangle and Ellipse, filled with the DC's brush and
// outlined with its pen.
//
// A rectangle's path is built on the box from (left, top) to (right - 1,
// bottom - 1) in continuous coordinates (GDI leaves out the right and bottom
// edges); the inside is the pixels whose centres lie strictly inside it, a
// wide pen (w >= 2) strokes it as four wide lines (wide_line.h), a
// one-pixel pen inks the outermost pixels of the figure. An ellipse's path is its one-pixel outline
// (ellipse.cpp), which a wide pen strokes. The fill is painted first and the
// outline over it.
//
// Boxes given the wrong way round (right < left or bottom < top) are put
// the right way round first, and a box with no width or no height
// (right == left or bottom == top) draws nothing: both are what GDI draws.
// A box one pixel wide or high has a path of no width: its inside is empty
// and the pen draws the line of the path (a wide pen its wide line, a
// one-pixel pen the single column or row of the box).
#include <algorithm>
#include <cstdint>
#include <utility>

#include "standin/raster/ellipse.h"
#include "standin/raster/span_writer.h"
#include "standin/raster/wide_line.h"

namespace kelvarion::standin {
namespace {

// A figure's box, ordered, in 64 bits so that right - 1 cannot overflow.
struct Box {
    int64_t left, top, right, bottom;  // right > left, bottom > top

    double lastColumn() const { return static_cast<double>(right - 1); }
    double lastRow() const { return static_cast<double>(bottom - 1); }
};

bool orderedBox(int left, int top, int right, int bottom, Box& box) {
    int64_t l = left, t = top, r = right, b = bottom;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    if (l == r || t == b) return false;
    box = {l, t, r, b};
    return true;
}

bool isWide(const Pen& pen) { return pen.width >= 2; }

void drawRectangle(const SpanWriter& fill, const SpanWriter& pen, const Box& box, int32_t penWidth) {
    const int32_t height = pen.bitmap().height;
    // Inside: centres strictly between left and right - 1, top and bottom - 1,
    // that is pixels left ... right - 2 of rows top ... bottom - 2.
    for (int64_t y = std::max<int64_t>(box.top, 0); y < std::min<int64_t>(box.bottom - 1, height); ++y) {
        fill.fillRowWide(y, box.left, box.right - 1);
    }
    if (penWidth >= 2) {
        // GDI strokes the path as four wide lines (measured: Rectangle with
        // pens of 7, 8, 13, 20, 21 and 24 inks what the LineTo sequence
        // (l, t) - (r - 1, t) - (r - 1, b - 1) - (l, b - 1) - (l, t) inks).
        const int64_t r = box.right - 1, b = box.bottom - 1;
        fillWideLine(pen, box.left, box.top, r, box.top, penWidth);
        fillWideLine(pen, r, box.top, r, b, penWidth);
        fillWideLine(pen, r, b, box.left, b, penWidth);
        fillWideLine(pen, box.left, b, box.left, box.top, penWidth);
        return;
    }
    pen.fillRowWide(box.top, box.left, box.right);
    pen.fillRowWide(box.bottom - 1, box.left, box.right);
    for (int64_t y = std::max<int64_t>(box.top, 0); y < std::min<int64_t>(box.bottom, height); ++y) {
        pen.fillRowWide(y, box.left, box.left + 1);
        pen.fillRowWide(y, box.right - 1, box.right);
    }
}

void drawEllipse(const SpanWriter& fill, const SpanWriter& pen, const Box& box, int32_t penWidth) {
    // With a one-pixel pen GDI draws nothing at all for a box of one pixel
    // (a column or a row of more pixels it draws).
    if (penWidth < 2 && box.right - box.left == 1 && box.bottom - box.top == 1) return;
    const bool degenerate = box.right - box.left < 2 || box.bottom - box.top < 2;
    if (penWidth >= 2) {
        if (!degenerate && penWidth <= kMaxRingPen) {
            fillEllipseRing(fill, pen, box.left, box.top, box.right, box.bottom, penWidth);
            return;
        }
        // A box one pixel wide or high, or a pen wider than any measured:
        // the band between the ellipses w / 2 inside and outside the one
        // inscribed in (left, top) ... (right - 1, bottom - 1).
        const double l = static_cast<double>(box.left), t = static_cast<double>(box.top);
        const double r = box.lastColumn(), b = box.lastRow();
        const EllipseShape path{(l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2};
        const double h = penWidth / 2.0;
        fillEllipseBand(fill, pen, {path.cx, path.cy, path.rx - h, path.ry - h},
                        {path.cx, path.cy, path.rx + h, path.ry + h});
        return;
    }
    if (degenerate) {
        // The ellipse of a one-pixel-wide or one-pixel-high box is a segment
        // and has no inside; the pen still draws that column or row, as
        // GDI does.
        const int64_t bottom = std::min<int64_t>(box.bottom, pen.bitmap().height);
        for (int64_t y = std::max<int64_t>(box.top, 0); y < bottom; ++y) pen.fillRowWide(y, box.left, box.right);
        return;
    }
    const int64_t height = pen.bitmap().height;
    fillEllipseOutlined(fill, pen, EllipsePath(box.left, box.top, box.right, box.bottom, 0, height - 1));
}

template <typename Draw>
BOOL drawFigure(HDC dc, int left, int top, int right, int bottom, Draw draw) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return FALSE;
    Box box;
    if (context->bitmap == nullptr || !orderedBox(left, top, right, bottom, box)) return TRUE;
    const SpanWriter fill(*context->bitmap, context->brush->colour);
    const SpanWriter pen(*context->bitmap, context->pen->colour);
    draw(fill, pen, box, isWide(*context->pen) ? context->pen->width : 1);
    return TRUE;
}

}  // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return drawFigure(dc, left, top, right, bottom, drawRectangle);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return drawFigure(dc, left, top, right, bottom, drawEllipse);
}

}  // namespace kelvarion::standin
