// The drawing layer: the handful of GDI operations the library draws with,
// under their GDI names and argument orders. This header is the one seam
// between the library and whatever draws: on Windows the types and
// constants come from <windows.h> and each operation is the GDI call of the
// same name; on Linux they come from the library's own stand-in for GDI.
// Nothing above this header may depend on which backend draws, or on how
// it draws inside.
//
// The operations are listed once, in operations.h, which documents each;
// this header declares those of the interface. Every operation forwards to
// the backend through one place (forwarding.cpp), which reports the call to
// a test's observer and can make it fail on a test's request
// (draw_observer.h), so the same tests of the seal shapes run against
// either backend.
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

// The operations (operations.h).
#define KELVARION_GDI_INTERFACE(result, name, parameters, arguments) result name parameters;
#include "drawing/operations.h"

// Completes every drawing operation made so far, before a DIB section's
// bits are read directly: GDI may batch drawing (GdiFlush); the stand-in
// draws at once, so this does nothing on Linux.
void flush();

// Frees what the backend keeps between calls for speed (the stand-in's
// faces and glyph outlines); called when the library is unloaded.
void releaseCaches();

}  // namespace kelvarion::gdi
