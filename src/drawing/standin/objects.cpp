// Object lifetime of the drawing layer: the registry of live objects, stock
// objects, device contexts, DIB sections, pens, fonts and selection.
#include "standin/objects.h"

#include "standin/raster/span_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>


namespace kelvarion::standin {

void FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

namespace {

// --- Registry ------------------------------------------------------------
//
// The live handles, in shards chosen by the handle's address, each with its
// own lock. A shard's set exists only while it holds objects, so nothing of
// the registry is left over once the library has freed its objects, and no
// static destructor has to run in a particular order at process exit (a
// mutex needs none).

constexpr std::size_t kShardCount = 64;

struct Shard {
    std::mutex mutex;
    std::unordered_set<const void*>* live = nullptr;
};

constinit Shard g_shards[kShardCount];

Shard& shardOf(const void* handle) {
    // Objects are heap blocks at least 16 bytes apart: the low bits carry
    // nothing, and the next ones spread consecutive allocations.
    const auto address = reinterpret_cast<std::uintptr_t>(handle);
    return g_shards[(address >> 4 ^ address >> 10) % kShardCount];
}

// Stock objects are created once and live for the whole process, as they do
// in GDI; they are not in the registry and deleting them does nothing.
struct StockObjects {
    Brush whiteBrush;
    Pen blackPen;
    Font systemFont;
    Bitmap defaultBitmap;
    uint8_t defaultBits[4] = {};
    DeviceContext screen;  // what GetWindowDC hands out for the desktop
    Bitmap screenBitmap;
    uint8_t screenBits[4] = {};

    StockObjects() {
        for (GdiObject* o : std::initializer_list<GdiObject*>{
                 &whiteBrush, &blackPen, &systemFont, &defaultBitmap, &screen, &screenBitmap}) {
            o->stock = true;
        }
        whiteBrush.colour = 0xFFFFFF;
        blackPen.width = 1;
        blackPen.colour = 0;
        systemFont.description.face = u"System";
        systemFont.description.height = 16;
        defaultBitmap.width = defaultBitmap.height = 1;
        defaultBitmap.bitCount = 1;
        defaultBitmap.stride = 4;
        defaultBitmap.colourCount = 2;
        defaultBitmap.colours[1] = {255, 255, 255, 0};
        defaultBitmap.bits = defaultBits;
        screenBitmap.width = screenBitmap.height = 1;
        screenBitmap.bitCount = 32;
        screenBitmap.stride = 4;
        screenBitmap.bits = screenBits;
        screen.bitmap = &screenBitmap;
        screen.pen = &blackPen;
        screen.font = &systemFont;
        screen.brush = &whiteBrush;
    }
};

StockObjects& stock() {
    // Intentionally never destroyed: stock objects outlive every caller.
    static StockObjects* objects = new StockObjects;
    return *objects;
}

bool isStock(const void* handle) {
    StockObjects& s = stock();
    return handle == &s.whiteBrush || handle == &s.blackPen || handle == &s.systemFont ||
           handle == &s.defaultBitmap || handle == &s.screen || handle == &s.screenBitmap;
}

HDC handleOf(DeviceContext* dc) { return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc)); }

// A pen, font or brush going into or out of a DC; stock objects, shared by
// every thread, are not counted.
void holdSelection(GdiObject* object) {
    if (object != nullptr && !object->stock) object->selections.fetch_add(1, std::memory_order_relaxed);
}
void releaseSelection(GdiObject* object) {
    if (object != nullptr && !object->stock) object->selections.fetch_sub(1, std::memory_order_relaxed);
}

template <typename T>
HGDIOBJ objectHandle(T* object) {
    return reinterpret_cast<HGDIOBJ>(static_cast<GdiObject*>(object));
}

}  // namespace

bool registerObject(GdiObject* object) {
    Shard& shard = shardOf(object);
    const std::lock_guard lock(shard.mutex);
    try {
        if (shard.live == nullptr) shard.live = new std::unordered_set<const void*>;
        shard.live->insert(object);
        return true;
    } catch (const std::bad_alloc&) {
        if (shard.live != nullptr && shard.live->empty()) {
            delete shard.live;
            shard.live = nullptr;
        }
        delete object;
        return false;
    }
}

void unregisterObject(GdiObject* object) {
    Shard& shard = shardOf(object);
    const std::lock_guard lock(shard.mutex);
    if (shard.live == nullptr) return;
    shard.live->erase(object);
    if (shard.live->empty()) {
        delete shard.live;
        shard.live = nullptr;
    }
}

GdiObject* findObject(const void* handle) {
    if (handle == nullptr) return nullptr;
    // A registered handle is a pointer the layer made from a live object, so
    // converting it back is safe; nothing else is ever converted.
    if (isStock(handle)) return static_cast<GdiObject*>(const_cast<void*>(handle));
    Shard& shard = shardOf(handle);
    const std::lock_guard lock(shard.mutex);
    if (shard.live != nullptr && shard.live->count(handle) != 0) {
        return static_cast<GdiObject*>(const_cast<void*>(handle));
    }
    return nullptr;
}

std::size_t liveObjectCount() {
    std::size_t count = 0;
    for (Shard& shard : g_shards) {
        const std::lock_guard lock(shard.mutex);
        if (shard.live != nullptr) count += shard.live->size();
    }
    return count;
}

Bitmap* createBitmap(int32_t width, int32_t height, bool topDown, uint16_t bitCount,
                     const RGBQUAD* colours, uint16_t colourCount) {
    if (width <= 0 || height <= 0) return nullptr;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32) {
        return nullptr;
    }
    // Sizes are checked before anything is allocated: the row length and the
    // whole image are bounded by 1 GiB, which also keeps every product below
    // the range of std::size_t.
    const uint64_t rowBits = static_cast<uint64_t>(width) * bitCount;
    const uint64_t stride = ((rowBits + 31) / 32) * 4;
    if (stride > kMaxBitmapBytes) return nullptr;
    const uint64_t total = stride * static_cast<uint64_t>(height);
    if (total > kMaxBitmapBytes) return nullptr;

    auto* storage = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(total), 1));
    if (storage == nullptr) return nullptr;
    auto* bitmap = new (std::nothrow) Bitmap;
    if (bitmap == nullptr) {
        std::free(storage);
        return nullptr;
    }
    bitmap->storage.reset(storage);
    bitmap->bits = storage;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->topDown = topDown;
    bitmap->bitCount = bitCount;
    bitmap->stride = static_cast<std::size_t>(stride);
    if (bitCount <= 8) {
        bitmap->colourCount = std::min<uint16_t>(colourCount, static_cast<uint16_t>(1u << bitCount));
        if (colours != nullptr) std::copy_n(colours, bitmap->colourCount, bitmap->colours);
        bitmap->paperIndex = nearestColourIndex(*bitmap, 0xFFFFFF);
        bitmap->inkIndex = nearestColourIndex(*bitmap, 0);
    }
    return registerObject(bitmap) ? bitmap : nullptr;
}

uint8_t nearestColourIndex(const Bitmap& bitmap, COLORREF colour) {
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < bitmap.colourCount; ++i) {
        const RGBQUAD& c = bitmap.colours[i];
        const int dr = c.rgbRed - r, dg = c.rgbGreen - g, db = c.rgbBlue - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return static_cast<uint8_t>(best);
}

// --- Device contexts -----------------------------------------------------------

HWND GetDesktopWindow() {
    // There is no window system behind the layer; the desktop is a token that
    // GetWindowDC recognises.
    static int desktop;
    return reinterpret_cast<HWND>(&desktop);
}

HDC GetWindowDC(HWND window) {
    if (window != GetDesktopWindow()) return nullptr;
    return handleOf(&stock().screen);
}

int ReleaseDC(HWND window, HDC dc) {
    return window == GetDesktopWindow() && dc == handleOf(&stock().screen) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC dc) {
    if (dc != nullptr && findDc(dc) == nullptr) return nullptr;
    auto* context = new (std::nothrow) DeviceContext;
    if (context == nullptr) return nullptr;
    StockObjects& s = stock();
    context->bitmap = &s.defaultBitmap;
    context->pen = &s.blackPen;
    context->font = &s.systemFont;
    context->brush = &s.whiteBrush;
    return registerObject(context) ? handleOf(context) : nullptr;
}

BOOL DeleteDC(HDC dc) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr || context->stock) return FALSE;
    // The objects selected in it stay alive and become free to select
    // elsewhere; deleting them is their owner's job.
    unregisterObject(context);
    if (context->bitmap != nullptr && !context->bitmap->stock) context->bitmap->selectedInto = nullptr;
    for (GdiObject* held : std::initializer_list<GdiObject*>{context->pen, context->font, context->brush}) {
        releaseSelection(held);
    }
    delete context;
    return TRUE;
}

// --- Objects -------------------------------------------------------------------

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD /*offset*/) {
    if (bits != nullptr) *bits = nullptr;
    if (dc != nullptr && findDc(dc) == nullptr) return nullptr;
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
        header.biCompression != BI_RGB || header.biHeight == 0 ||
        header.biHeight == std::numeric_limits<int32_t>::min()) {
        return nullptr;
    }
    const uint16_t colourCount =
        header.biBitCount <= 8
            ? static_cast<uint16_t>(header.biClrUsed != 0 && header.biClrUsed < (1u << header.biBitCount)
                                        ? header.biClrUsed
                                        : (1u << header.biBitCount))
            : 0;
    // The colour table follows the header, biSize bytes from its start.
    const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + header.biSize);
    Bitmap* bitmap = createBitmap(header.biWidth, header.biHeight < 0 ? -header.biHeight : header.biHeight,
                                  header.biHeight < 0, header.biBitCount, colours, colourCount);
    if (bitmap == nullptr) return nullptr;
    if (bits != nullptr) *bits = bitmap->bits;
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(bitmap));
}

HGDIOBJ GetStockObject(int which) {
    StockObjects& s = stock();
    switch (which) {
        case WHITE_BRUSH: return objectHandle(&s.whiteBrush);
        case BLACK_PEN: return objectHandle(&s.blackPen);
        case SYSTEM_FONT: return objectHandle(&s.systemFont);
        case DEFAULT_BITMAP: return objectHandle(&s.defaultBitmap);
        default: return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return nullptr;
    switch (type) {
        case OBJ_BITMAP: return objectHandle(context->bitmap);
        case OBJ_PEN: return objectHandle(context->pen);
        case OBJ_FONT: return objectHandle(context->font);
        default: return nullptr;
    }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    DeviceContext* context = findDc(dc);
    GdiObject* object = findObject(handle);
    if (context == nullptr || object == nullptr) return nullptr;
    GdiObject* previous = nullptr;
    switch (object->kind) {
        case ObjectKind::Bitmap: {
            auto* bitmap = static_cast<Bitmap*>(object);
            if (bitmap->stock) {
                if (context->bitmap == bitmap) return objectHandle(bitmap);
            } else {
                // A bitmap can be selected into one DC at a time.
                DeviceContext* holder = nullptr;
                if (!bitmap->selectedInto.compare_exchange_strong(holder, context)) {
                    return holder == context ? objectHandle(bitmap) : nullptr;
                }
            }
            previous = context->bitmap;
            if (context->bitmap != nullptr && !context->bitmap->stock) context->bitmap->selectedInto = nullptr;
            context->bitmap = bitmap;
            break;
        }
        case ObjectKind::Pen:
            previous = context->pen;
            context->pen = static_cast<Pen*>(object);
            break;
        case ObjectKind::Font:
            previous = context->font;
            context->font = static_cast<Font*>(object);
            break;
        case ObjectKind::Brush:
            previous = context->brush;
            context->brush = static_cast<Brush*>(object);
            break;
        case ObjectKind::DeviceContext:
            return nullptr;
    }
    if (object->kind != ObjectKind::Bitmap && previous != object) {
        holdSelection(object);
        releaseSelection(previous);
    }
    return reinterpret_cast<HGDIOBJ>(previous);
}

namespace {

// True when some live DC still holds the object; deleting it then would
// leave the DC pointing at freed memory, so the layer refuses.
bool isSelectedAnywhere(const GdiObject* object) {
    if (object->kind == ObjectKind::Bitmap) {
        return static_cast<const Bitmap*>(object)->selectedInto.load() != nullptr;
    }
    return object->selections.load() != 0;
}

}  // namespace

BOOL DeleteObject(HGDIOBJ handle) {
    GdiObject* object = findObject(handle);
    if (object == nullptr || object->kind == ObjectKind::DeviceContext) return FALSE;
    if (object->stock) return TRUE;
    if (isSelectedAnywhere(object)) return FALSE;
    unregisterObject(object);
    delete object;
    return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style != PS_SOLID) return nullptr;
    auto* pen = new (std::nothrow) Pen;
    if (pen == nullptr) return nullptr;
    pen->style = style;
    pen->width = width < 0 ? 0 : width;
    pen->colour = colour;
    if (!registerObject(pen)) return nullptr;
    return reinterpret_cast<HPEN>(static_cast<GdiObject*>(pen));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                  const char16_t* face) {
    std::unique_ptr<Font> font(new (std::nothrow) Font);
    if (font == nullptr) return nullptr;
    FontDescription& d = font->description;
    d.height = height;
    d.width = width;
    d.escapement = escapement;
    d.orientation = orientation;
    d.weight = weight;
    d.italic = static_cast<uint8_t>(italic != 0);
    d.underline = static_cast<uint8_t>(underline != 0);
    d.strikeOut = static_cast<uint8_t>(strikeOut != 0);
    d.charSet = static_cast<uint8_t>(charSet);
    d.outPrecision = static_cast<uint8_t>(outPrecision);
    d.clipPrecision = static_cast<uint8_t>(clipPrecision);
    d.quality = static_cast<uint8_t>(quality);
    d.pitchAndFamily = static_cast<uint8_t>(pitchAndFamily);
    if (face != nullptr) {
        // GDI keeps at most LF_FACESIZE - 1 units of the face name.
        std::size_t n = 0;
        while (n < 31 && face[n] != u'\0') ++n;
        try {
            d.face.assign(face, n);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    if (!registerObject(font.get())) {
        font.release();  // deleted by registerObject
        return nullptr;
    }
    return reinterpret_cast<HFONT>(static_cast<GdiObject*>(font.release()));
}

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
    Bitmap* bitmap = findBitmap(handle);
    if (findDc(dc) == nullptr || bitmap == nullptr || info == nullptr ||
        info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
        return 0;
    }
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (bits == nullptr) {
        // The header query: the bitmap's own description.
        header.biWidth = bitmap->width;
        header.biHeight = bitmap->topDown ? -bitmap->height : bitmap->height;
        header.biPlanes = 1;
        header.biBitCount = bitmap->bitCount;
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<uint32_t>(bitmap->stride * static_cast<std::size_t>(bitmap->height));
        return 1;
    }
    // Reading pixels: into rows of 32-bit B G R words (each pixel the colour
    // GetPixel reports; the fourth byte 0, or as stored in a 32-bit bitmap), bottom-up or top-down as the header's height
    // says. The header must describe the bitmap's own size; scan lines are
    // counted in the destination's memory order. No scaling, no other format.
    if (header.biBitCount != 32 || header.biCompression != BI_RGB || header.biWidth != bitmap->width ||
        (header.biHeight != bitmap->height && header.biHeight != -bitmap->height)) {
        return 0;
    }
    const bool topDown = header.biHeight < 0;
    if (start >= static_cast<UINT>(bitmap->height)) return 0;
    const UINT count = std::min<UINT>(lines, static_cast<UINT>(bitmap->height) - start);
    auto* out = static_cast<uint8_t*>(bits);
    const std::size_t outStride = 4 * static_cast<std::size_t>(bitmap->width);
    for (UINT line = 0; line < count; ++line) {
        const auto memoryRow = static_cast<int32_t>(start + line);
        const int32_t y = topDown ? memoryRow : bitmap->height - 1 - memoryRow;
        uint8_t* row = out + static_cast<std::size_t>(line) * outStride;
        if (bitmap->bitCount == 32) {
            // The words as they are, the fourth byte as stored, as GDI copies them.
            std::memcpy(row, bitmap->row(y), outStride);
            continue;
        }
        for (int32_t x = 0; x < bitmap->width; ++x) {
            const COLORREF c = readPixel(*bitmap, x, y);
            row[4 * x] = GetBValue(c);
            row[4 * x + 1] = GetGValue(c);
            row[4 * x + 2] = GetRValue(c);
            row[4 * x + 3] = 0;
        }
    }
    return static_cast<int>(count);
}

int GetObjectW(HGDIOBJ handle, int size, void* buffer) {
    GdiObject* object = findObject(handle);
    if (object == nullptr || buffer == nullptr || size < 0) return 0;
    if (object->kind == ObjectKind::Pen) {
        if (static_cast<std::size_t>(size) < sizeof(LOGPEN)) return 0;
        const auto& pen = *static_cast<const Pen*>(object);
        const LOGPEN description{static_cast<UINT>(pen.style), {pen.width, 0}, pen.colour};
        std::memcpy(buffer, &description, sizeof description);
        return sizeof description;
    }
    if (object->kind == ObjectKind::Font) {
        if (static_cast<std::size_t>(size) < sizeof(LOGFONTW)) return 0;
        const FontDescription& d = static_cast<const Font*>(object)->description;
        LOGFONTW description{};
        description.lfHeight = d.height;
        description.lfWidth = d.width;
        description.lfEscapement = d.escapement;
        description.lfOrientation = d.orientation;
        description.lfWeight = d.weight;
        description.lfItalic = d.italic;
        description.lfUnderline = d.underline;
        description.lfStrikeOut = d.strikeOut;
        description.lfCharSet = d.charSet;
        description.lfOutPrecision = d.outPrecision;
        description.lfClipPrecision = d.clipPrecision;
        description.lfQuality = d.quality;
        description.lfPitchAndFamily = d.pitchAndFamily;
        std::copy(d.face.begin(), d.face.end(), description.lfFaceName);
        std::memcpy(buffer, &description, sizeof description);
        return sizeof description;
    }
    return 0;
}

DWORD GetObjectType(HGDIOBJ handle) {
    const GdiObject* object = findObject(handle);
    if (object == nullptr) return 0;
    switch (object->kind) {
        case ObjectKind::DeviceContext: return OBJ_MEMDC;
        case ObjectKind::Bitmap: return OBJ_BITMAP;
        case ObjectKind::Pen: return OBJ_PEN;
        case ObjectKind::Font: return OBJ_FONT;
        case ObjectKind::Brush: return OBJ_BRUSH;
    }
    return 0;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* position) {
    const DeviceContext* context = findDc(dc);
    if (context == nullptr || position == nullptr) return FALSE;
    *position = context->position;
    return TRUE;
}

// --- Text state ------------------------------------------------------------------

UINT GetTextAlign(HDC dc) {
    const DeviceContext* context = findDc(dc);
    return context == nullptr ? GDI_ERROR : context->textAlign;
}

UINT SetTextAlign(HDC dc, UINT align) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return GDI_ERROR;
    const UINT previous = context->textAlign;
    context->textAlign = align;
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int previous = context->bkMode;
    context->bkMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr) return CLR_INVALID;
    const COLORREF previous = context->textColour;
    context->textColour = colour;
    return previous;
}

}  // namespace kelvarion::standin
