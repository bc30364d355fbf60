// The stand-in for GDI on Linux: the types and constants of the handful of
// GDI operations the library draws with (in kelvarion::gdi, where the
// Windows build takes them from <windows.h>), and the operations themselves,
// under their GDI names and argument orders, in kelvarion::standin. This is
// to the stand-in what <windows.h> is to GDI: the library reaches it only
// through drawing/gdi.h.
//
// Handles are opaque pointers to the stand-in's own objects. Every call
// checks a handle against the live objects before using it: a null, stale
// or foreign handle is refused (FALSE, null or CLR_INVALID), never
// dereferenced. Selecting returns the previous object; deleting frees;
// deleting null or a stock object does nothing. Coordinates are device
// pixels, (0, 0) top left, y down; everything is clipped to the selected
// bitmap.
//
// A shortage of memory is reported as GDI reports it (a null object, FALSE)
// by every operation but TextOutW, which throws std::bad_alloc: the library
// does not check whether a text was drawn, and a seal missing a character
// must fail as a whole rather than come out wrong.
#pragma once

#include <cstdint>
#include <vector>

#include "base/path.h"
#include "kelvarion.h"

struct HGDIOBJ__;
struct HPEN__;
struct HFONT__;
struct HBRUSH__;
struct HWND__;

namespace kelvarion::gdi {

using BOOL = int32_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using COLORREF = uint32_t;  // 0x00BBGGRR
using HGDIOBJ = HGDIOBJ__*;
using HPEN = HPEN__*;
using HFONT = HFONT__*;
using HBRUSH = HBRUSH__*;
using HWND = HWND__*;
using HANDLE = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>(c >> 16); }

struct POINT {
    int32_t x;
    int32_t y;
};

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The 14 bytes that open a BMP file, packed as in the file.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    uint16_t bfType;  // "BM"
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;  // where the pixels start
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

// A header followed by its colour table, which starts biSize bytes after the
// header's start and holds as many entries as the bit count needs (or
// biClrUsed); as in GDI, the declared array names only the first.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x is the width
    COLORREF lopnColor;
};

struct LOGFONTW {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char16_t lfFaceName[32];  // LF_FACESIZE
};

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;

inline constexpr int PS_SOLID = 0;

inline constexpr UINT OBJ_PEN = 1;
inline constexpr UINT OBJ_BRUSH = 2;
inline constexpr UINT OBJ_DC = 3;
inline constexpr UINT OBJ_FONT = 6;
inline constexpr UINT OBJ_BITMAP = 7;
inline constexpr UINT OBJ_MEMDC = 10;

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_PEN = 7;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_BITMAP = 21;  // the 1 x 1 bitmap of a new memory DC

inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr DWORD GGI_MARK_NONEXISTING_GLYPHS = 1;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_HEAVY = 900;
inline constexpr DWORD GB2312_CHARSET = 134;

}  // namespace kelvarion::gdi

namespace kelvarion::standin {

using namespace gdi;

// Every operation of the list (drawing/operations.h), with the stand-in's
// answers where GDI leaves them open:
// - GetDIBits with bits null fills width, height, planes and bit count of
//   the bitmap into info->bmiHeader and returns nonzero. With bits it
//   copies `lines` scan lines from `start` (counted in the destination's
//   memory order) as 32-bit B G R words, each the colour GetPixel reports
//   (the fourth byte 0, or as stored in a 32-bit bitmap), bottom-up or
//   top-down as the header's height says; the header must give the
//   bitmap's own width and height and biBitCount 32, BI_RGB. It returns the
//   lines copied, 0 when the request is anything else.
// - GetGlyphIndicesW gives the glyph index of each unit as TextOutW would
//   draw it with the DC's font, fallback fonts included: a surrogate pair
//   gives its character's index at both of its units. A unit no installed
//   font has (and a lone surrogate) gives 0xFFFF with
//   GGI_MARK_NONEXISTING_GLYPHS, else 0. It returns `count`, GDI_ERROR for
//   a bad DC or arguments; with no usable font at all, every unit is
//   missing.
#define KELVARION_GDI_OPERATION(result, name, parameters, arguments) result name parameters;
#include "drawing/operations.h"

// The glyphs TextOutW would ink with this font, alignment and reference
// point, as outlines in device pixels (one path per glyph, with its fill
// rule), and the four corners of the run's cell: what a vector DC records
// of a text. False when nothing would be drawn.
struct TextOutline {
    std::vector<Path> glyphs;
    std::vector<uint8_t> evenOdd;  // per glyph
    PathPoint cell[4];
};
bool TextOutlines(const LOGFONTW& font, UINT align, int x, int y, const char16_t* string, int count,
                  TextOutline& out);

// The outline of a bitmap that has one, scaled to a square of `side`
// pixels: the star of CreateStarBitmap, whose pixels are exactly the ones
// whose centres lie inside it. False for every other bitmap.
bool EmblemOutline(HBITMAP bitmap, int side, Path& outline, bool& evenOdd);

// Casts between the typed handles and HGDIOBJ, as GDI's headers allow.
inline HGDIOBJ asObject(HBITMAP h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ asObject(HPEN h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ asObject(HFONT h) { return reinterpret_cast<HGDIOBJ>(h); }

// Drawing happens at once; there is nothing to flush.
inline BOOL GdiFlush() { return TRUE; }

// Frees the process-wide font cache (faces and outlines); the next text
// builds it again.
void releaseFontCache();

}  // namespace kelvarion::standin
