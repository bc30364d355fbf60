// The one place where the library's drawing calls meet the backend: each
// operation of gdi.h fails here when a test has asked for it, forwards to the
// backend's operation of the same name, and reports the call and the state
// it used to a test's observer. The state is read back from the backend
// through GDI's own queries, so the report is the same whichever backend
// draws.
#include <algorithm>

#include "drawing/draw_observer.h"
#include "drawing/gdi.h"

#if defined(_WIN32)
#include "windows/windows_gdi.h"
namespace backend = kelvarion::windows;
#else
namespace backend = kelvarion::standin;
#endif

namespace kelvarion::gdi {
namespace {

using detail::observing;
using detail::report;
using detail::shouldFail;

DrawCall callOn(Operation operation, HDC dc) {
    DrawCall call(operation);
    call.dc = dc;
    return call;
}

int32_t penWidthOf(HGDIOBJ pen) {
    LOGPEN description{};
    if (backend::GetObjectW(pen, sizeof description, &description) == 0) return 0;
    return static_cast<int32_t>(description.lopnWidth.x);
}

int32_t selectedPenWidth(HDC dc) { return penWidthOf(backend::GetCurrentObject(dc, OBJ_PEN)); }

FontDescription fontOf(HGDIOBJ font) {
    LOGFONTW d{};
    FontDescription description;
    if (backend::GetObjectW(font, sizeof d, &d) == 0) return description;
    description.height = d.lfHeight;
    description.width = d.lfWidth;
    description.escapement = d.lfEscapement;
    description.orientation = d.lfOrientation;
    description.weight = d.lfWeight;
    description.italic = d.lfItalic;
    description.underline = d.lfUnderline;
    description.strikeOut = d.lfStrikeOut;
    description.charSet = d.lfCharSet;
    description.outPrecision = d.lfOutPrecision;
    description.clipPrecision = d.lfClipPrecision;
    description.quality = d.lfQuality;
    description.pitchAndFamily = d.lfPitchAndFamily;
    const auto* face = reinterpret_cast<const char16_t*>(d.lfFaceName);
    const std::size_t size = sizeof d.lfFaceName / sizeof d.lfFaceName[0];
    description.face.assign(face, std::find(face, face + size, u'\0'));
    return description;
}

void reportBox(Operation operation, HDC dc, int left, int top, int right, int bottom) {
    DrawCall call = callOn(operation, dc);
    call.x1 = left;
    call.y1 = top;
    call.x2 = right;
    call.y2 = bottom;
    call.penWidth = selectedPenWidth(dc);
    report(call);
}

}  // namespace

HWND GetDesktopWindow() { return backend::GetDesktopWindow(); }
HDC GetWindowDC(HWND window) { return backend::GetWindowDC(window); }
int ReleaseDC(HWND window, HDC dc) { return backend::ReleaseDC(window, dc); }

HDC CreateCompatibleDC(HDC dc) {
    if (shouldFail(Operation::CreateCompatibleDC)) return nullptr;
    const HDC created = backend::CreateCompatibleDC(dc);
    if (observing && created != nullptr) report(callOn(Operation::CreateCompatibleDC, created));
    return created;
}

BOOL DeleteDC(HDC dc) {
    const BOOL deleted = backend::DeleteDC(dc);
    if (observing && deleted) report(callOn(Operation::DeleteDC, dc));
    return deleted;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    if (shouldFail(Operation::CreateDIBSection)) {
        if (bits != nullptr) *bits = nullptr;
        return nullptr;
    }
    const HBITMAP bitmap = backend::CreateDIBSection(dc, info, usage, bits, section, offset);
    if (observing && bitmap != nullptr) {
        DrawCall call = callOn(Operation::CreateDIBSection, dc);
        call.x1 = info->bmiHeader.biWidth;
        call.y1 = info->bmiHeader.biHeight;
        call.value = info->bmiHeader.biBitCount;
        report(call);
    }
    return bitmap;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    const HGDIOBJ previous = backend::SelectObject(dc, object);
    if (observing && previous != nullptr) {
        DrawCall call = callOn(Operation::SelectObject, dc);
        call.value = backend::GetObjectType(object);
        report(call);
    }
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    const DWORD type = observing ? backend::GetObjectType(object) : 0;
    const BOOL deleted = backend::DeleteObject(object);
    if (observing && deleted) {
        DrawCall call(Operation::DeleteObject);
        call.value = type;
        report(call);
    }
    return deleted;
}

HGDIOBJ GetStockObject(int which) { return backend::GetStockObject(which); }
HGDIOBJ GetCurrentObject(HDC dc, UINT type) { return backend::GetCurrentObject(dc, type); }

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (shouldFail(Operation::CreatePen)) return nullptr;
    const HPEN pen = backend::CreatePen(style, width, colour);
    if (observing && pen != nullptr) {
        DrawCall call(Operation::CreatePen);
        call.penWidth = width;
        call.value = colour;
        report(call);
    }
    return pen;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char16_t* face) {
    if (shouldFail(Operation::CreateFontW)) return nullptr;
    const HFONT font = backend::CreateFontW(height, width, escapement, orientation, weight, italic,
                                            underline, strikeOut, charSet, outPrecision,
                                            clipPrecision, quality, pitchAndFamily, face);
    if (observing && font != nullptr) {
        DrawCall call(Operation::CreateFontW);
        call.font = fontOf(asObject(font));
        report(call);
    }
    return font;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
    const int result = backend::GetDIBits(dc, bitmap, start, lines, bits, info, usage);
    if (observing && result != 0) {
        DrawCall call = callOn(Operation::GetDIBits, dc);
        call.x1 = info->bmiHeader.biWidth;
        call.y1 = info->bmiHeader.biHeight;
        report(call);
    }
    return result;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    const int result = backend::FillRect(dc, rect, brush);
    if (observing && result != 0) {
        DrawCall call = callOn(Operation::FillRect, dc);
        call.x1 = rect->left;
        call.y1 = rect->top;
        call.x2 = rect->right;
        call.y2 = rect->bottom;
        report(call);
    }
    return result;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    const BOOL moved = backend::MoveToEx(dc, x, y, previous);
    if (observing && moved) {
        DrawCall call = callOn(Operation::MoveToEx, dc);
        call.x1 = x;
        call.y1 = y;
        call.penWidth = selectedPenWidth(dc);
        report(call);
    }
    return moved;
}

BOOL LineTo(HDC dc, int x, int y) {
    POINT start{};
    if (observing) backend::GetCurrentPositionEx(dc, &start);
    const BOOL drawn = backend::LineTo(dc, x, y);
    if (observing && drawn) {
        DrawCall call = callOn(Operation::LineTo, dc);
        call.x1 = start.x;
        call.y1 = start.y;
        call.x2 = x;
        call.y2 = y;
        call.penWidth = selectedPenWidth(dc);
        report(call);
    }
    return drawn;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (observing) reportBox(Operation::Rectangle, dc, left, top, right, bottom);
    return backend::Rectangle(dc, left, top, right, bottom);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    if (observing) reportBox(Operation::Ellipse, dc, left, top, right, bottom);
    return backend::Ellipse(dc, left, top, right, bottom);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    const COLORREF colour = backend::GetPixel(dc, x, y);
    if (observing && colour != CLR_INVALID) {
        DrawCall call = callOn(Operation::GetPixel, dc);
        call.x1 = x;
        call.y1 = y;
        call.value = colour;
        report(call);
    }
    return colour;
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
    if (observing) {
        DrawCall call = callOn(Operation::SetPixelV, dc);
        call.x1 = x;
        call.y1 = y;
        call.value = colour;
        report(call);
    }
    return backend::SetPixelV(dc, x, y, colour);
}

UINT SetTextAlign(HDC dc, UINT align) {
    const UINT previous = backend::SetTextAlign(dc, align);
    if (observing && previous != GDI_ERROR) {
        DrawCall call = callOn(Operation::SetTextAlign, dc);
        call.textAlign = align;
        report(call);
    }
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    const int previous = backend::SetBkMode(dc, mode);
    if (observing && previous != 0) {
        DrawCall call = callOn(Operation::SetBkMode, dc);
        call.value = static_cast<uint32_t>(mode);
        report(call);
    }
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    const COLORREF previous = backend::SetTextColor(dc, colour);
    if (observing && previous != CLR_INVALID) {
        DrawCall call = callOn(Operation::SetTextColor, dc);
        call.value = colour;
        report(call);
    }
    return previous;
}

BOOL TextOutW(HDC dc, int x, int y, const char16_t* string, int count) {
    if (observing && (string != nullptr || count == 0) && count >= 0) {
        DrawCall call = callOn(Operation::TextOutW, dc);
        call.x1 = x;
        call.y1 = y;
        call.font = fontOf(backend::GetCurrentObject(dc, OBJ_FONT));
        call.textAlign = backend::GetTextAlign(dc);
        if (count > 0) call.text.assign(string, static_cast<std::size_t>(count));
        report(call);
    }
    return backend::TextOutW(dc, x, y, string, count);
}

DWORD GetGlyphIndicesW(HDC dc, const char16_t* string, int count, uint16_t* indices, DWORD flags) {
    return backend::GetGlyphIndicesW(dc, string, count, indices, flags);
}

void flush() { backend::GdiFlush(); }
void releaseCaches() { backend::releaseFontCache(); }

}  // namespace kelvarion::gdi
