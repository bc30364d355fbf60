// The objects behind the drawing layer's handles, and the registry of live
// objects that every handle is checked against. Only the drawing layer's own
// sources include this header.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "standin/standin_gdi.h"

namespace kelvarion::standin {

enum class ObjectKind : uint8_t { DeviceContext, Bitmap, Pen, Font, Brush };

struct DeviceContext;

struct GdiObject {
    explicit GdiObject(ObjectKind k) : kind(k) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject() = default;

    ObjectKind kind;
    bool stock = false;
    bool hostOwned = false;  // made by a host function; only those free it
    // How many DCs hold this pen, font or brush (stock objects are not
    // counted): one that is held cannot be deleted. Atomic because a host
    // may select one object into DCs that different threads use.
    std::atomic<uint32_t> selections{0};
};

struct FreeDeleter {
    void operator()(uint8_t* p) const;
};

// A DIB section: rows padded to 4 bytes, bottom-up unless `topDown`;
// 1-bit rows hold the leftmost pixel in the most significant bit.
struct Bitmap final : GdiObject {
    Bitmap() : GdiObject(ObjectKind::Bitmap) {}

    int32_t width = 0;
    int32_t height = 0;  // always positive
    bool topDown = false;
    uint16_t bitCount = 0;
    std::size_t stride = 0;  // bytes per row
    uint16_t colourCount = 0;
    RGBQUAD colours[256] = {};
    // For 1-bit bitmaps: the entries that pure white and every other colour
    // map to, fixed when the bitmap is made.
    uint8_t paperIndex = 1;
    uint8_t inkIndex = 0;
    std::unique_ptr<uint8_t, FreeDeleter> storage;
    uint8_t* bits = nullptr;
    // The one DC a (non-stock) bitmap is selected into; taken and given back
    // atomically, so two threads cannot both select it.
    std::atomic<DeviceContext*> selectedInto{nullptr};

    // Memory address of picture row y (0 = top).
    uint8_t* row(int32_t y) const {
        const int32_t memoryRow = topDown ? y : height - 1 - y;
        return bits + static_cast<std::size_t>(memoryRow) * stride;
    }
    bool contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
};

struct Pen final : GdiObject {
    Pen() : GdiObject(ObjectKind::Pen) {}
    int32_t style = PS_SOLID;
    int32_t width = 1;
    COLORREF colour = 0;
};

// A font is only its description; realising it (finding and scaling the
// face) happens when text is drawn.
struct FontDescription {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = FW_NORMAL;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::u16string face;  // at most 31 units, as GDI keeps LF_FACESIZE
};

struct Font final : GdiObject {
    Font() : GdiObject(ObjectKind::Font) {}
    FontDescription description;
};

struct Brush final : GdiObject {
    Brush() : GdiObject(ObjectKind::Brush) {}
    COLORREF colour = 0xFFFFFF;
};

struct DeviceContext final : GdiObject {
    DeviceContext() : GdiObject(ObjectKind::DeviceContext) {}
    Bitmap* bitmap = nullptr;
    Pen* pen = nullptr;
    Font* font = nullptr;
    Brush* brush = nullptr;
    POINT position{0, 0};
    UINT textAlign = TA_LEFT | TA_TOP;
    int bkMode = OPAQUE;
    COLORREF textColour = 0;
};

// Registry of live objects. `find` returns the object behind a handle when
// the handle designates a live object of that kind, else null; it never
// dereferences a handle that is not registered. Registering fails only when
// memory is short; the object is then deleted and false returned, so a
// creator hands out null as GDI does.
//
// Threads: any number of threads may create, use and delete objects at
// once, each drawing through DCs of its own. The registry is split into
// shards by handle, each behind its own lock held only for the lookup, so
// threads drawing at the same time seldom wait for each other. An object
// itself is not guarded: a DC (and what is selected into it) is used by one
// thread at a time, as in GDI; stock objects are never changed.
bool registerObject(GdiObject* object);
void unregisterObject(GdiObject* object);
GdiObject* findObject(const void* handle);
std::size_t liveObjectCount();  // stock objects excluded

template <typename T, ObjectKind K>
T* findAs(const void* handle) {
    GdiObject* object = findObject(handle);
    return object != nullptr && object->kind == K ? static_cast<T*>(object) : nullptr;
}
inline DeviceContext* findDc(const void* h) {
    return findAs<DeviceContext, ObjectKind::DeviceContext>(h);
}
inline Bitmap* findBitmap(const void* h) { return findAs<Bitmap, ObjectKind::Bitmap>(h); }
inline Pen* findPen(const void* h) { return findAs<Pen, ObjectKind::Pen>(h); }
inline Font* findFont(const void* h) { return findAs<Font, ObjectKind::Font>(h); }
inline Brush* findBrush(const void* h) { return findAs<Brush, ObjectKind::Brush>(h); }

// Largest bitmap the layer creates: 1 GiB of pixels.
inline constexpr std::size_t kMaxBitmapBytes = std::size_t{1} << 30;

// Creates a registered bitmap of the given geometry with zeroed pixels, or
// null when the size is invalid, too large, or memory is short.
Bitmap* createBitmap(int32_t width, int32_t height, bool topDown, uint16_t bitCount,
                     const RGBQUAD* colours, uint16_t colourCount);

// Index of the colour-table entry nearest to `colour` (1- and 8-bit bitmaps).
uint8_t nearestColourIndex(const Bitmap& bitmap, COLORREF colour);

}  // namespace kelvarion::standin
