// The drawing layer's Windows backend: each operation is the GDI (or USER32)
// call of the same name on real handles, or a form of its own written here.
// The library's texts are UTF-16 in char16_t, GDI's in wchar_t, which on
// Windows is the same 16-bit unit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/path.h"

namespace kelvarion::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' WCHAR is a UTF-16 unit");

// Every operation of the list (drawing/operations.h) as the system's call of
// the same name, its UTF-16 texts passed as wchar_t.
namespace native {

template <typename T>
T toSystem(T value) {
    return value;
}
inline const wchar_t* toSystem(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

template <typename Function, typename... Arguments>
auto call(Function function, Arguments... arguments) {
    return function(toSystem(arguments)...);
}

#define KELVARION_AFTER_COMMA(...) __VA_OPT__(, ) __VA_ARGS__
#define KELVARION_GDI_OPERATION(result, name, parameters, arguments) \
    inline result name parameters { return call(::name KELVARION_AFTER_COMMA arguments); }
#include "drawing/operations.h"
#undef KELVARION_AFTER_COMMA

}  // namespace native

// The backend is the system's call, unless a form of its own below is
// declared in this namespace: qualified lookup (windows::TextOutW) finds
// that one and looks no further.
using namespace native;

// The largest font height or width, in pixels, whose text is drawn. GDI
// under Wine 8 draws nothing in fonts of an em beyond about 40000 pixels,
// but does not come back at all from some far larger ones (measured: an
// em of 6 and a width of 2147483645 pixels, which a triangle seal with
// negative character sizes asks for). No seal has characters that large.
inline constexpr int64_t kLargestFontPixels = 1 << 16;

inline BOOL TextOutW(HDC dc, int x, int y, const char16_t* string, int count) {
    LOGFONTW font{};
    if (::GetObjectW(::GetCurrentObject(dc, OBJ_FONT), sizeof font, &font) == sizeof font) {
        const int64_t height = font.lfHeight;
        const int64_t width = font.lfWidth;
        if (height > kLargestFontPixels || -height > kLargestFontPixels || width > kLargestFontPixels ||
            -width > kLargestFontPixels) {
            return FALSE;
        }
    }
    return native::TextOutW(dc, x, y, string, count);
}

// Strokes and figures GDI would spend seconds on, or not come back from,
// when their pen is far wider than the bitmap or their ellipse far larger:
// the pixels GDI's rules give them, drawn without that work
// (out_of_reach.cpp).
BOOL LineTo(HDC dc, int x, int y);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);

inline BOOL GdiFlush() { return ::GdiFlush(); }

// The glyphs TextOutW would draw with this font, alignment and reference
// point, as outlines in device pixels, through GDI's own paths (one path
// for the whole run, nonzero). The cell is not measured: the library's
// texts are drawn on a transparent background. False when GDI gives no path.
struct TextOutline {
    std::vector<Path> glyphs;
    std::vector<uint8_t> evenOdd;
    PathPoint cell[4];
};
bool TextOutlines(const LOGFONTW& font, UINT align, int x, int y, const char16_t* string, int count,
                  TextOutline& out);

// GDI bitmaps carry no outline: every emblem is stamped pixel by pixel.
inline bool EmblemOutline(HBITMAP, int, Path&, bool&) { return false; }

// GDI keeps its fonts itself; there is nothing of the library's to free.
inline void releaseFontCache() {}

}  // namespace kelvarion::windows
