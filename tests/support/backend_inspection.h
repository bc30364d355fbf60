// What tests read back from the drawing backend beyond the library's own
// drawing interface, and the host objects they hand the library, each in a
// Linux form (the stand-in's objects and its host functions) and a Windows
// form (GDI's own queries and objects):
//
//   selectedBitmap(dc)      size, depth, rows and colour table of the bitmap selected in a DC
//   selectedPen / selectedFont(dc)   the description of the pen or font selected in a DC
//   createHostBitmap ...    a host's 32-bit bitmap of COLORREFs and its white memory DC
//   liveGdiObjects()        how many GDI objects the process holds, where that is known
//   isLiveGdiObject(h)      whether a handle still names a GDI object
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "drawing/draw_observer.h"
#include "drawing/gdi.h"
#include "kelvarion.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "standin/objects.h"
#endif

namespace kelvarion::test {

// A DIB section as its DC holds it.
struct SelectedBitmap {
    bool valid = false;
    int32_t width = 0;
    int32_t height = 0;  // positive
    bool topDown = false;
    uint16_t bitCount = 0;
    std::size_t stride = 0;  // bytes per row
    uint8_t* bits = nullptr;
    uint16_t colourCount = 0;
    gdi::RGBQUAD colours[256] = {};

    // Memory address of picture row y (0 = top).
    uint8_t* row(int32_t y) const {
        const int32_t memoryRow = topDown ? y : height - 1 - y;
        return bits + static_cast<std::size_t>(memoryRow) * stride;
    }
};

inline SelectedBitmap selectedBitmap(HDC dc) {
    SelectedBitmap facts;
#if defined(_WIN32)
    const HGDIOBJ bitmap = ::GetCurrentObject(dc, OBJ_BITMAP);
    DIBSECTION section{};
    if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof section, &section) != sizeof section) return facts;
    facts.valid = true;
    facts.width = section.dsBm.bmWidth;
    facts.height = section.dsBm.bmHeight;
    facts.topDown = section.dsBmih.biHeight < 0;
    facts.bitCount = section.dsBm.bmBitsPixel;
    facts.stride = static_cast<std::size_t>(section.dsBm.bmWidthBytes);
    facts.bits = static_cast<uint8_t*>(section.dsBm.bmBits);
    facts.colourCount = static_cast<uint16_t>(::GetDIBColorTable(dc, 0, 256, facts.colours));
#else
    const standin::Bitmap* bitmap = standin::findBitmap(gdi::GetCurrentObject(dc, gdi::OBJ_BITMAP));
    if (bitmap == nullptr) return facts;
    facts.valid = true;
    facts.width = bitmap->width;
    facts.height = bitmap->height;
    facts.topDown = bitmap->topDown;
    facts.bitCount = bitmap->bitCount;
    facts.stride = bitmap->stride;
    facts.bits = bitmap->bits;
    facts.colourCount = bitmap->colourCount;
    std::memcpy(facts.colours, bitmap->colours, sizeof facts.colours);
#endif
    return facts;
}

struct PenFacts {
    bool valid = false;
    int32_t width = 0;
    gdi::COLORREF colour = 0;
};

inline PenFacts selectedPen(HDC dc) {
    gdi::LOGPEN pen{};
#if defined(_WIN32)
    const int size = ::GetObjectW(::GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen);
#else
    const int size = standin::GetObjectW(gdi::GetCurrentObject(dc, gdi::OBJ_PEN), sizeof pen, &pen);
#endif
    if (size == 0) return {};
    return {true, static_cast<int32_t>(pen.lopnWidth.x), pen.lopnColor};
}

// The selected font's LOGFONTW, as the recorder reports fonts; an empty
// description when there is none.
inline gdi::FontDescription selectedFont(HDC dc) {
    gdi::LOGFONTW font{};
    gdi::FontDescription description;
#if defined(_WIN32)
    const int size = ::GetObjectW(::GetCurrentObject(dc, OBJ_FONT), sizeof font, &font);
#else
    const int size = standin::GetObjectW(gdi::GetCurrentObject(dc, gdi::OBJ_FONT), sizeof font, &font);
#endif
    if (size == 0) return description;
    description.height = font.lfHeight;
    description.width = font.lfWidth;
    description.escapement = font.lfEscapement;
    description.orientation = font.lfOrientation;
    description.weight = font.lfWeight;
    description.charSet = font.lfCharSet;
    const auto* face = reinterpret_cast<const char16_t*>(font.lfFaceName);
    for (std::size_t i = 0; i < sizeof font.lfFaceName / sizeof font.lfFaceName[0] && face[i] != 0; ++i) {
        description.face += face[i];
    }
    return description;
}

// A host's bitmap of width x height COLORREFs (0x00BBGGRR), top row first;
// null for sizes <= 0 or a null pointer. On Windows a 32-bit DIB section, as
// a host makes one.
inline HBITMAP createHostBitmap(int32_t width, int32_t height, const uint32_t* pixels) {
#if defined(_WIN32)
    if (width <= 0 || height <= 0 || pixels == nullptr) return nullptr;
    gdi::DibDescription info = gdi::dibDescription(width, -height, 32);
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(nullptr, gdi::asBitmapInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    auto* out = static_cast<uint32_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
        const uint32_t c = pixels[i];  // a DIB pixel is 0x00RRGGBB
        out[i] = (c & 0x00FF00) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
    }
    return bitmap;
#else
    return CreateHostBitmap(width, height, pixels);
#endif
}

inline void deleteHostBitmap(HBITMAP bitmap) {
#if defined(_WIN32)
    if (bitmap != nullptr) ::DeleteObject(bitmap);
#else
    DeleteHostBitmap(bitmap);
#endif
}

// A memory DC holding a white 32-bit bitmap of that size.
inline HDC createHostDc(int32_t width, int32_t height) {
#if defined(_WIN32)
    if (width <= 0 || height <= 0) return nullptr;
    const HDC dc = ::CreateCompatibleDC(nullptr);
    gdi::DibDescription info = gdi::dibDescription(width, height, 32);
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(dc, gdi::asBitmapInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc == nullptr || bitmap == nullptr) {
        if (bitmap != nullptr) ::DeleteObject(bitmap);
        if (dc != nullptr) ::DeleteDC(dc);
        return nullptr;
    }
    std::memset(bits, 0xFF, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    ::SelectObject(dc, bitmap);
    return dc;
#else
    return CreateHostDc(width, height);
#endif
}

inline void deleteHostDc(HDC dc) {
#if defined(_WIN32)
    if (dc == nullptr) return;
    // The bitmap is free to delete once its DC is gone.
    const HGDIOBJ bitmap = ::GetCurrentObject(dc, OBJ_BITMAP);
    ::DeleteDC(dc);
    ::DeleteObject(bitmap);
#else
    DeleteHostDc(dc);
#endif
}

// The COLORREF at (x, y) of the bitmap selected into a DC, CLR_INVALID
// outside it.
inline uint32_t hostPixel(HDC dc, int32_t x, int32_t y) {
#if defined(_WIN32)
    return ::GetPixel(dc, x, y);
#else
    return GetHostPixel(dc, x, y);
#endif
}

// The GDI objects the process holds: the stand-in's live objects on Linux;
// on Windows GetGuiResources' count, which Wine does not keep (it reports
// 0), so there is none under Wine and tests leave out what needs it.
inline std::optional<std::size_t> liveGdiObjects() {
#if defined(_WIN32)
    const DWORD count = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    if (count == 0) return std::nullopt;
    return count;
#else
    return standin::liveObjectCount();
#endif
}

// Whether `handle` names a live DC, bitmap, pen, font or brush.
inline bool isLiveGdiObject(const void* handle) {
#if defined(_WIN32)
    return ::GetObjectType(reinterpret_cast<HGDIOBJ>(const_cast<void*>(handle))) != 0;
#else
    return standin::findObject(handle) != nullptr;
#endif
}

}  // namespace kelvarion::test
