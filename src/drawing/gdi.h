// The drawing layer: the handful of GDI operations the library draws with,
// under their GDI names and argument orders. This header is the one seam
// between the library and whatever draws: on Windows the types and
// constants come from <windows.h> and each operation is the GDI call of the
// same name; on Linux they come from the library's own stand-in for GDI.
// Nothing above this header may depend on which backend draws, or on how
// it draws inside.
//
// Every operation below forwards to the backend through one place
// (forwarding.cpp), which reports the call to a test's observer and can make
// it fail on a test's request (draw_observer.h), so the same tests of the
// seal shapes run against either backend.
//
// Code above the layer calls the operations qualified (gdi::LineTo): on
// Windows an unqualified call with a handle argument would also find GDI's
// own function of that name. The constants are used unqualified, since
// <windows.h> makes them macros; on Linux a `using namespace gdi` brings them
// in.
#pragma once

#include <cstdint>

#include "kelvarion.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "standin/standin_gdi.h"
#endif

namespace kelvarion::gdi {

#if defined(_WIN32)
using ::BITMAPFILEHEADER;
using ::BITMAPINFO;
using ::BITMAPINFOHEADER;
using ::BOOL;
using ::COLORREF;
using ::DWORD;
using ::HANDLE;
using ::HBRUSH;
using ::HFONT;
using ::HGDIOBJ;
using ::HPEN;
using ::HWND;
using ::LOGFONTW;
using ::LOGPEN;
using ::POINT;
using ::RECT;
using ::RGBQUAD;
using ::UINT;
#endif

// A DIB section's description with room for a whole 256-entry colour table,
// so that an 8-bit description is built in one object; pass it on as
// asBitmapInfo(description).
struct DibDescription {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

// An uncompressed description: a 40-byte header with the size, one plane
// and the bit count, every other field and colour 0. A negative height
// describes top-down rows.
inline DibDescription dibDescription(int32_t width, int32_t height, uint16_t bitCount) {
    DibDescription info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

inline const BITMAPINFO* asBitmapInfo(const DibDescription& description) {
    return reinterpret_cast<const BITMAPINFO*>(&description);
}
inline BITMAPINFO* asBitmapInfo(DibDescription& description) {
    return reinterpret_cast<BITMAPINFO*>(&description);
}

// Casts between the typed handles and HGDIOBJ, as GDI's headers allow.
inline HGDIOBJ asObject(HBITMAP h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ asObject(HPEN h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ asObject(HFONT h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ asObject(HBRUSH h) { return reinterpret_cast<HGDIOBJ>(h); }

// Device contexts.
HWND GetDesktopWindow();
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

// Objects.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int which);
// The object of that type (OBJ_PEN, OBJ_FONT, OBJ_BITMAP) selected in the DC.
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
HPEN CreatePen(int style, int width, COLORREF colour);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                  const char16_t* face);
// Two uses: the header query (bits null): the width, height (negative for
// top-down rows), planes and bit count of the bitmap; and reading a whole
// bitmap, which must not be selected into any DC, as 32-bit B G R words
// (start 0, lines = its height, a header of its own width and height,
// biBitCount 32, BI_RGB; a negative height asks for top-down rows): emblems
// are read so once per stamp.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);

// Drawing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);

// Text.
UINT SetTextAlign(HDC dc, UINT align);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF colour);
BOOL TextOutW(HDC dc, int x, int y, const char16_t* string, int count);

// Completes every drawing operation made so far, before a DIB section's
// bits are read directly: GDI may batch drawing (GdiFlush); the stand-in
// draws at once, so this does nothing on Linux.
void flush();

// Frees what the backend keeps between calls for speed (the stand-in's
// faces and glyph outlines); called when the library is unloaded.
void releaseCaches();

}  // namespace kelvarion::gdi
