// The GDI operations the library draws with, under their GDI names and
// argument orders: the one list from which the drawing layer's interface
// (gdi.h), the declarations of both backends (standin_gdi.h, windows_gdi.h),
// the forwarding between them (forwarding.cpp) and the observer's
// operations (draw_observer.h) are made. A new operation is one line here
// plus its stand-in; on Windows it is GDI's function of the same name
// unless windows_gdi.h writes a form of its own.
//
// The list is included where it is expanded, with a macro defined for each
// kind of operation wanted, each taking (result, name, (parameters),
// (arguments)):
//
//   KELVARION_GDI_OBSERVED   in gdi.h; reported to a test's observer and
//                            written out in forwarding.cpp (what a vector DC
//                            does with it, what the report holds)
//   KELVARION_GDI_ANSWERED   in gdi.h; written out in forwarding.cpp, which
//                            answers for vector DCs itself; not reported
//   KELVARION_GDI_PASSED     in gdi.h; forwarded to the backend unchanged
//   KELVARION_GDI_QUERY      not in gdi.h: what forwarding.cpp reads the
//                            platform's objects and DCs with
//
// A kind left undefined takes KELVARION_GDI_INTERFACE (the first three) or
// KELVARION_GDI_OPERATION (every kind), and nothing when those are left
// undefined too. Every macro is undefined again at the end of the list.
// The types are the backend's (kelvarion::gdi): the list names them only.

#ifndef KELVARION_GDI_OPERATION
#define KELVARION_GDI_OPERATION(result, name, parameters, arguments)
#endif
#ifndef KELVARION_GDI_INTERFACE
#define KELVARION_GDI_INTERFACE KELVARION_GDI_OPERATION
#endif
#ifndef KELVARION_GDI_OBSERVED
#define KELVARION_GDI_OBSERVED KELVARION_GDI_INTERFACE
#endif
#ifndef KELVARION_GDI_ANSWERED
#define KELVARION_GDI_ANSWERED KELVARION_GDI_INTERFACE
#endif
#ifndef KELVARION_GDI_PASSED
#define KELVARION_GDI_PASSED KELVARION_GDI_INTERFACE
#endif
#ifndef KELVARION_GDI_QUERY
#define KELVARION_GDI_QUERY KELVARION_GDI_OPERATION
#endif

// Device contexts.
KELVARION_GDI_PASSED(HWND, GetDesktopWindow, (), ())
KELVARION_GDI_PASSED(HDC, GetWindowDC, (HWND window), (window))
KELVARION_GDI_PASSED(int, ReleaseDC, (HWND window, HDC dc), (window, dc))
KELVARION_GDI_OBSERVED(HDC, CreateCompatibleDC, (HDC dc), (dc))
KELVARION_GDI_OBSERVED(BOOL, DeleteDC, (HDC dc), (dc))

// Objects.
KELVARION_GDI_OBSERVED(HBITMAP, CreateDIBSection,
                       (HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset),
                       (dc, info, usage, bits, section, offset))
KELVARION_GDI_OBSERVED(HGDIOBJ, SelectObject, (HDC dc, HGDIOBJ object), (dc, object))
KELVARION_GDI_OBSERVED(BOOL, DeleteObject, (HGDIOBJ object), (object))
KELVARION_GDI_PASSED(HGDIOBJ, GetStockObject, (int which), (which))
// The object of that type (OBJ_PEN, OBJ_FONT, OBJ_BITMAP) selected in the
// DC, or null.
KELVARION_GDI_ANSWERED(HGDIOBJ, GetCurrentObject, (HDC dc, UINT type), (dc, type))
KELVARION_GDI_OBSERVED(HPEN, CreatePen, (int style, int width, COLORREF colour), (style, width, colour))
KELVARION_GDI_OBSERVED(HFONT, CreateFontW,
                       (int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char16_t* face),
                       (height, width, escapement, orientation, weight, italic, underline, strikeOut,
                        charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face))
// Two uses: the header query (bits null): the width, height (negative for
// top-down rows), planes and bit count of the bitmap; and reading a whole
// bitmap, which must not be selected into any DC, as 32-bit B G R words
// (start 0, lines = its height, a header of its own width and height,
// biBitCount 32, BI_RGB; a negative height asks for top-down rows): emblems
// are read so once per stamp.
KELVARION_GDI_OBSERVED(int, GetDIBits,
                       (HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage),
                       (dc, bitmap, start, lines, bits, info, usage))
// The description of a pen (LOGPEN) or a font (LOGFONTW); the bytes
// written, 0 for any other handle or a buffer too small for it.
KELVARION_GDI_QUERY(int, GetObjectW, (HGDIOBJ object, int size, void* buffer), (object, size, buffer))
// OBJ_PEN, OBJ_FONT, OBJ_BITMAP, OBJ_BRUSH or OBJ_MEMDC; 0 for an unknown
// handle.
KELVARION_GDI_QUERY(DWORD, GetObjectType, (HGDIOBJ object), (object))

// Drawing.
KELVARION_GDI_OBSERVED(int, FillRect, (HDC dc, const RECT* rect, HBRUSH brush), (dc, rect, brush))
KELVARION_GDI_OBSERVED(BOOL, MoveToEx, (HDC dc, int x, int y, POINT* previous), (dc, x, y, previous))
KELVARION_GDI_OBSERVED(BOOL, LineTo, (HDC dc, int x, int y), (dc, x, y))
KELVARION_GDI_OBSERVED(BOOL, Rectangle, (HDC dc, int left, int top, int right, int bottom),
                       (dc, left, top, right, bottom))
KELVARION_GDI_OBSERVED(BOOL, Ellipse, (HDC dc, int left, int top, int right, int bottom),
                       (dc, left, top, right, bottom))
KELVARION_GDI_OBSERVED(COLORREF, GetPixel, (HDC dc, int x, int y), (dc, x, y))
KELVARION_GDI_OBSERVED(BOOL, SetPixelV, (HDC dc, int x, int y, COLORREF colour), (dc, x, y, colour))
KELVARION_GDI_QUERY(BOOL, GetCurrentPositionEx, (HDC dc, POINT* position), (dc, position))

// Text.
KELVARION_GDI_QUERY(UINT, GetTextAlign, (HDC dc), (dc))
KELVARION_GDI_OBSERVED(UINT, SetTextAlign, (HDC dc, UINT align), (dc, align))
KELVARION_GDI_OBSERVED(int, SetBkMode, (HDC dc, int mode), (dc, mode))
KELVARION_GDI_OBSERVED(COLORREF, SetTextColor, (HDC dc, COLORREF colour), (dc, colour))
KELVARION_GDI_OBSERVED(BOOL, TextOutW, (HDC dc, int x, int y, const char16_t* string, int count),
                       (dc, x, y, string, count))
// Which units of a text the DC's font can draw: with GGI_MARK_NONEXISTING_GLYPHS
// a unit without a glyph gets 0xFFFF. The library asks it of every text of
// the UTF-8 interface before drawing, so that a character no font has is
// reported instead of silently left out. The stand-in answers for the
// fallback fonts TextOutW draws with and takes a surrogate pair as one
// character (its index at both units); GDI's own call looks only at the
// selected font and at single units, so a Windows backend that forwards it
// should answer the same way (font linking, pairs) to match.
KELVARION_GDI_PASSED(DWORD, GetGlyphIndicesW,
                     (HDC dc, const char16_t* string, int count, uint16_t* indices, DWORD flags),
                     (dc, string, count, indices, flags))

#undef KELVARION_GDI_OPERATION
#undef KELVARION_GDI_INTERFACE
#undef KELVARION_GDI_OBSERVED
#undef KELVARION_GDI_ANSWERED
#undef KELVARION_GDI_PASSED
#undef KELVARION_GDI_QUERY
