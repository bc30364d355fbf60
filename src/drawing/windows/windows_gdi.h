// The drawing layer's Windows backend: each operation is the GDI (or USER32)
// call of the same name on real handles. The library's texts are UTF-16 in
// char16_t, GDI's in wchar_t, which on Windows is the same 16-bit unit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/path.h"

namespace kelvarion::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' WCHAR is a UTF-16 unit");

inline HWND GetDesktopWindow() { return ::GetDesktopWindow(); }
inline HDC GetWindowDC(HWND window) { return ::GetWindowDC(window); }
inline int ReleaseDC(HWND window, HDC dc) { return ::ReleaseDC(window, dc); }
inline HDC CreateCompatibleDC(HDC dc) { return ::CreateCompatibleDC(dc); }
inline BOOL DeleteDC(HDC dc) { return ::DeleteDC(dc); }

inline HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset) {
    return ::CreateDIBSection(dc, info, usage, bits, section, offset);
}
inline HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return ::SelectObject(dc, object); }
inline BOOL DeleteObject(HGDIOBJ object) { return ::DeleteObject(object); }
inline HGDIOBJ GetStockObject(int which) { return ::GetStockObject(which); }
inline HGDIOBJ GetCurrentObject(HDC dc, UINT type) { return ::GetCurrentObject(dc, type); }
inline HPEN CreatePen(int style, int width, COLORREF colour) { return ::CreatePen(style, width, colour); }
inline HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, const char16_t* face) {
    return ::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                         strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                         reinterpret_cast<const wchar_t*>(face));
}
inline int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                     UINT usage) {
    return ::GetDIBits(dc, bitmap, start, lines, bits, info, usage);
}

inline int FillRect(HDC dc, const RECT* rect, HBRUSH brush) { return ::FillRect(dc, rect, brush); }
inline BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) { return ::MoveToEx(dc, x, y, previous); }
inline BOOL LineTo(HDC dc, int x, int y) { return ::LineTo(dc, x, y); }
inline BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return ::Rectangle(dc, left, top, right, bottom);
}
inline BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return ::Ellipse(dc, left, top, right, bottom);
}
inline COLORREF GetPixel(HDC dc, int x, int y) { return ::GetPixel(dc, x, y); }
inline BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) { return ::SetPixelV(dc, x, y, colour); }

inline int GetObjectW(HGDIOBJ object, int size, void* buffer) { return ::GetObjectW(object, size, buffer); }
inline DWORD GetObjectType(HGDIOBJ object) { return ::GetObjectType(object); }
inline BOOL GetCurrentPositionEx(HDC dc, POINT* position) { return ::GetCurrentPositionEx(dc, position); }

inline UINT GetTextAlign(HDC dc) { return ::GetTextAlign(dc); }
inline UINT SetTextAlign(HDC dc, UINT align) { return ::SetTextAlign(dc, align); }
inline int SetBkMode(HDC dc, int mode) { return ::SetBkMode(dc, mode); }
inline COLORREF SetTextColor(HDC dc, COLORREF colour) { return ::SetTextColor(dc, colour); }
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
    return ::TextOutW(dc, x, y, reinterpret_cast<const wchar_t*>(string), count);
}

inline DWORD GetGlyphIndicesW(HDC dc, const char16_t* string, int count, uint16_t* indices, DWORD flags) {
    return ::GetGlyphIndicesW(dc, reinterpret_cast<const wchar_t*>(string), count, indices, flags);
}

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
