#include "vector/vector_dc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <unordered_set>
#include <utility>

#include "base/mutex.h"
#include "base/wide_line_geometry.h"

namespace kelvarion::vector {
namespace {

// Four cubic arcs make an ellipse to within 0.03 % of its radius.
constexpr double kArcHandle = 0.5522847498307936;

struct PendingPixel {
    int32_t x, y;
    uint8_t cell;
};

struct VectorDc {
    DcState state;
    Record record;
    // Consecutive single pixels, gathered into one block when the next
    // operation (or the record) is asked for.
    std::vector<PendingPixel> pixels;
};

constinit Mutex g_mutex;
std::unordered_set<const void*>* g_live = nullptr;
std::atomic<std::size_t> g_count{0};
// Advanced (under the lock) by every DC deleted.
std::atomic<uint64_t> g_generation{0};

// The DC this thread found last, and the generation it was live in. An
// emblem stamped pixel by pixel asks for its DC at every pixel: while no
// DC has been deleted since, the same DC is found again without
// the lock, whose atomic operations cost most once the process has a
// second thread.
struct LastFound {
    const void* dc;
    uint64_t generation;
};
thread_local constinit LastFound t_lastFound{nullptr, 0};

VectorDc* find(const void* dc) {
    if (dc == nullptr || g_count.load(std::memory_order_acquire) == 0) return nullptr;
    if (t_lastFound.dc == dc && t_lastFound.generation == g_generation.load(std::memory_order_acquire)) {
        return static_cast<VectorDc*>(const_cast<void*>(dc));
    }
    const MutexLock lock(g_mutex);
    if (g_live == nullptr || g_live->count(dc) == 0) return nullptr;
    t_lastFound = {dc, g_generation.load(std::memory_order_relaxed)};
    return static_cast<VectorDc*>(const_cast<void*>(dc));
}

void flushPixels(VectorDc& dc) {
    if (dc.pixels.empty()) return;
    int32_t left = dc.pixels.front().x, right = left, top = dc.pixels.front().y, bottom = top;
    for (const PendingPixel& p : dc.pixels) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    PixelBlock block;
    block.left = left;
    block.top = top;
    block.width = right - left + 1;
    block.height = bottom - top + 1;
    block.cells.assign(static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height),
                       PixelBlock::Untouched);
    for (const PendingPixel& p : dc.pixels) {
        block.cells[static_cast<std::size_t>(p.y - top) * static_cast<std::size_t>(block.width) +
                    static_cast<std::size_t>(p.x - left)] = p.cell;
    }
    dc.pixels.clear();
    dc.record.items.emplace_back(std::move(block));
}

// Ends what the previous operations left open before another is recorded.
VectorDc* begin(void* handle) {
    VectorDc* dc = find(handle);
    if (dc == nullptr) return nullptr;
    flushPixels(*dc);
    return dc;
}

void addRectangle(Path& path, double l, double t, double r, double b) {
    path.moveTo({l, t});
    path.lineTo({r, t});
    path.lineTo({r, b});
    path.lineTo({l, b});
    path.close();
}

// Clockwise on screen (y down) unless `reverse`.
void addEllipse(Path& path, double cx, double cy, double rx, double ry, bool reverse) {
    const double kx = rx * kArcHandle, ky = ry * kArcHandle;
    const double s = reverse ? -1.0 : 1.0;
    path.moveTo({cx + rx, cy});
    path.cubicTo({cx + rx, cy + s * ky}, {cx + kx, cy + s * ry}, {cx, cy + s * ry});
    path.cubicTo({cx - kx, cy + s * ry}, {cx - rx, cy + s * ky}, {cx - rx, cy});
    path.cubicTo({cx - rx, cy - s * ky}, {cx - kx, cy - s * ry}, {cx, cy - s * ry});
    path.cubicTo({cx + kx, cy - s * ry}, {cx + rx, cy - s * ky}, {cx + rx, cy});
    path.close();
}

Shape fill(Paint paint, bool evenOdd = false) {
    Shape shape;
    shape.kind = Shape::Kind::Fill;
    shape.paint = paint;
    shape.evenOdd = evenOdd;
    return shape;
}

Shape stroke(Paint paint, double width, bool roundEnds) {
    Shape shape;
    shape.kind = Shape::Kind::Stroke;
    shape.paint = paint;
    shape.width = width;
    shape.roundEnds = roundEnds;
    return shape;
}

// A figure's box, ordered as GDI orders it; false when it has no width or
// no height (nothing is drawn).
struct Box {
    double left, top, right, bottom;  // the path's box: right and bottom are one pixel in
};

bool orderedBox(int32_t left, int32_t top, int32_t right, int32_t bottom, Box& box) {
    int64_t l = left, t = top, r = right, b = bottom;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    if (l == r || t == b) return false;
    box = {static_cast<double>(l), static_cast<double>(t), static_cast<double>(r - 1), static_cast<double>(b - 1)};
    return true;
}

}  // namespace

void* createDc(int32_t width, int32_t height, void* pen, void* font, void* brush) {
    if (width <= 0 || height <= 0) return nullptr;
    auto* dc = new (std::nothrow) VectorDc;
    if (dc == nullptr) return nullptr;
    dc->state.pen = pen;
    dc->state.font = font;
    dc->state.brush = brush;
    dc->record.width = width;
    dc->record.height = height;
    try {
        const MutexLock lock(g_mutex);
        if (g_live == nullptr) g_live = new std::unordered_set<const void*>;
        g_live->insert(dc);
        g_count.fetch_add(1, std::memory_order_release);
    } catch (const std::bad_alloc&) {
        delete dc;
        return nullptr;
    }
    return dc;
}

bool owns(const void* dc) { return find(dc) != nullptr; }

bool deleteDc(void* handle) {
    {
        const MutexLock lock(g_mutex);
        if (handle == nullptr || g_live == nullptr || g_live->erase(handle) == 0) return false;
        g_count.fetch_sub(1, std::memory_order_release);
        g_generation.fetch_add(1, std::memory_order_release);
        if (g_live->empty()) {
            delete g_live;
            g_live = nullptr;
        }
    }
    delete static_cast<VectorDc*>(handle);
    return true;
}

DcState* state(void* handle) {
    VectorDc* dc = find(handle);
    return dc == nullptr ? nullptr : &dc->state;
}

const Record* record(void* handle) {
    VectorDc* dc = begin(handle);
    return dc == nullptr ? nullptr : &dc->record;
}

bool fillRect(void* handle, int32_t left, int32_t top, int32_t right, int32_t bottom, Paint paint) {
    VectorDc* dc = begin(handle);
    if (dc == nullptr) return false;
    // FillRect paints l <= x < r, t <= y < b: nothing for an empty or
    // inverted rectangle.
    if (right <= left || bottom <= top) return true;
    Shape shape = fill(paint);
    addRectangle(shape.path, left, top, right, bottom);
    dc->record.items.emplace_back(std::move(shape));
    return true;
}

bool lineTo(void* handle, int32_t x, int32_t y, int32_t penWidth, Paint pen) {
    VectorDc* dc = find(handle);
    if (dc == nullptr) return false;
    flushPixels(*dc);
    const double x1 = dc->state.x, y1 = dc->state.y, x2 = x, y2 = y;
    dc->state.x = x;
    dc->state.y = y;
    std::vector<Item>& items = dc->record.items;
    if (penWidth >= 2) {
        // GDI's wide stroke (base/wide_line_geometry.h): each round end the
        // ellipse inscribed in its box, the body its quadrilateral. The
        // raster inks pixel (x, y) when the point (x, y) lies in the body:
        // the squares of those pixels lie half a pixel right of and below a
        // slanted side on average, and exactly on a level or upright one.
        const int32_t ix1 = static_cast<int32_t>(x1), iy1 = static_cast<int32_t>(y1);
        for (const auto& [ex, ey] : {std::pair{ix1, iy1}, std::pair{x, y}}) {
            const auto [left, top] = wideLineEnd(ex, ey, penWidth);
            const double radius = penWidth / 2.0;
            Shape end = fill(pen);
            addEllipse(end.path, static_cast<double>(left) + radius, static_cast<double>(top) + radius, radius,
                       radius, false);
            items.emplace_back(std::move(end));
            if (ix1 == x && iy1 == y) return true;
        }
        const WideLineBody body = wideLineBody(ix1, iy1, x, y, penWidth);
        // Clockwise on screen, as the ends are, so that a writer joining
        // fills into one nonzero path adds them up instead of cancelling.
        double area = 0;
        for (int k = 0; k < 4; ++k) {
            area += static_cast<double>(body.x[k]) * static_cast<double>(body.y[(k + 1) % 4]) -
                    static_cast<double>(body.x[(k + 1) % 4]) * static_cast<double>(body.y[k]);
        }
        const double shift = ix1 == x || iy1 == y ? 0.0 : 0.5;
        Shape quad = fill(pen);
        for (int i = 0; i < 4; ++i) {
            const int k = area >= 0 ? i : 3 - i;
            const PathPoint corner{static_cast<double>(body.x[k]) + shift, static_cast<double>(body.y[k]) + shift};
            if (i == 0) {
                quad.path.moveTo(corner);
            } else {
                quad.path.lineTo(corner);
            }
        }
        quad.path.close();
        items.emplace_back(std::move(quad));
        return true;
    }
    // The one-pixel line runs through pixel centres from the start up to,
    // not including, the end pixel.
    if (x1 == x2 && y1 == y2) return true;
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::max(std::abs(dx), std::abs(dy));
    const double ux = dx / length / 2, uy = dy / length / 2;
    Shape line = stroke(pen, 1, false);
    line.path.moveTo({x1 + 0.5 - ux, y1 + 0.5 - uy});
    line.path.lineTo({x2 + 0.5 - ux, y2 + 0.5 - uy});
    items.emplace_back(std::move(line));
    return true;
}

bool rectangle(void* handle, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t penWidth,
               Paint pen, Paint brush) {
    VectorDc* dc = begin(handle);
    if (dc == nullptr) return false;
    Box box;
    if (!orderedBox(left, top, right, bottom, box)) return true;
    std::vector<Item>& items = dc->record.items;
    // The inside (pixel centres strictly inside the path) first.
    if (box.right > box.left && box.bottom > box.top) {
        Shape inside = fill(brush);
        addRectangle(inside.path, box.left, box.top, box.right, box.bottom);
        items.emplace_back(std::move(inside));
    }
    if (penWidth >= 2) {
        Shape outline = stroke(pen, penWidth, true);
        addRectangle(outline.path, box.left, box.top, box.right, box.bottom);
        items.emplace_back(std::move(outline));
        return true;
    }
    // A one-pixel pen inks the outermost columns and rows of the box.
    Shape frame = fill(pen, true);
    addRectangle(frame.path, box.left, box.top, box.right + 1, box.bottom + 1);
    if (box.right - box.left >= 2 && box.bottom - box.top >= 2) {
        addRectangle(frame.path, box.left + 1, box.top + 1, box.right, box.bottom);
    }
    items.emplace_back(std::move(frame));
    return true;
}

bool ellipse(void* handle, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t penWidth,
             Paint pen, Paint brush) {
    VectorDc* dc = begin(handle);
    if (dc == nullptr) return false;
    Box box;
    if (!orderedBox(left, top, right, bottom, box)) return true;
    const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const double rx = (box.right - box.left) / 2, ry = (box.bottom - box.top) / 2;
    // A wide pen's ring lies between the ellipses half a pen inside and
    // outside the path; a one-pixel pen's is the fill's outermost pixels.
    const double outside = penWidth >= 2 ? penWidth / 2.0 : 0.0;
    const double inside = penWidth >= 2 ? penWidth / 2.0 : 1.0;
    std::vector<Item>& items = dc->record.items;
    const double irx = rx - inside, iry = ry - inside;
    const double frx = penWidth >= 2 ? irx : rx, fry = penWidth >= 2 ? iry : ry;
    if (frx > 0 && fry > 0) {
        Shape fillShape = fill(brush);
        addEllipse(fillShape.path, cx, cy, frx, fry, false);
        items.emplace_back(std::move(fillShape));
    }
    Shape ring = fill(pen, true);
    if (rx + outside > 0 && ry + outside > 0) {
        addEllipse(ring.path, cx, cy, rx + outside, ry + outside, false);
        if (irx > 0 && iry > 0) addEllipse(ring.path, cx, cy, irx, iry, true);
        items.emplace_back(std::move(ring));
    }
    return true;
}

bool setPixel(void* handle, int32_t x, int32_t y, Paint paint) {
    VectorDc* dc = find(handle);
    if (dc == nullptr) return false;
    // Clipped to the DC, as on a bitmap.
    if (x < 0 || y < 0 || x >= dc->record.width || y >= dc->record.height) return false;
    dc->pixels.push_back({x, y, paint == Paint::Paper ? PixelBlock::PaperCell : PixelBlock::InkCell});
    return true;
}

bool fillPath(void* handle, Path path, bool evenOdd, Paint paint) {
    VectorDc* dc = begin(handle);
    if (dc == nullptr) return false;
    if (path.empty()) return true;
    Shape shape = fill(paint, evenOdd);
    shape.path = std::move(path);
    dc->record.items.emplace_back(std::move(shape));
    return true;
}

bool stampOutline(void* handle, const Path& outline, bool evenOdd, int32_t left, int32_t top, int32_t side) {
    VectorDc* dc = begin(handle);
    if (dc == nullptr) return false;
    if (side <= 0) return true;
    const double l = left, t = top, s = side;
    Shape paper = fill(Paint::Paper);
    addRectangle(paper.path, l, t, l + s, t + s);
    dc->record.items.emplace_back(std::move(paper));
    Shape ink = fill(Paint::Ink, evenOdd);
    ink.path = outline;
    for (PathPoint& p : ink.path.points) {
        p.x += l;
        p.y += t;
    }
    dc->record.items.emplace_back(std::move(ink));
    return true;
}

}  // namespace kelvarion::vector
