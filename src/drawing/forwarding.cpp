// The one place where the library's drawing calls meet the backends: each
// operation of gdi.h (the list in operations.h) fails here when a test has
// asked for it, forwards to the
// backend that owns the DC (a vector DC's recorder, else the platform's
// operation of the same name), and reports the call and the state it used
// to a test's observer. The state is read back from the backend through
// GDI's own queries, so the report is the same whichever backend draws.
//
// Pens, fonts and brushes are always the platform's objects. For a vector
// DC this file reads their descriptions from the platform and hands the
// recorder what each operation needs: a pen's width, whether a colour is
// ink or paper, a text's glyph outlines as the platform lays them out.
#include <algorithm>

#include "drawing/draw_observer.h"
#include "drawing/gdi.h"
#include "drawing/recording.h"
#include "vector/vector_dc.h"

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

// The vector DC behind a handle, or null for the platform's DCs.
void* vectorDc(HDC dc) { return vector::owns(dc) ? static_cast<void*>(dc) : nullptr; }

// A vector DC answers from its own state, since its pen and font were never selected on the
// platform. Every type but pen and font gives null there, the brush included; Rectangle and
// Ellipse therefore read the brush straight from the state.
HGDIOBJ currentObject(HDC dc, UINT type) {
    if (vector::DcState* state = vector::state(dc)) {
        switch (type) {
            case OBJ_PEN: return static_cast<HGDIOBJ>(state->pen);
            case OBJ_FONT: return static_cast<HGDIOBJ>(state->font);
            default: return nullptr;
        }
    }
    return backend::GetCurrentObject(dc, type);
}

UINT textAlignOf(HDC dc) {
    if (vector::DcState* state = vector::state(dc)) return state->textAlign;
    return backend::GetTextAlign(dc);
}

// The fields not set here keep DrawCall's defaults, and each operation adds the ones its report
// needs. Operations without a DC, such as CreatePen, build their DrawCall directly.
DrawCall callOn(Operation operation, HDC dc) {
    DrawCall call(operation);
    call.dc = dc;
    return call;
}

// A handle that cannot be described as a pen gives width 0, which the raster treats as the
// one-pixel pen, so callers need no failure path.
int32_t penWidthOf(HGDIOBJ pen) {
    LOGPEN description{};
    if (backend::GetObjectW(pen, sizeof description, &description) == 0) return 0;
    // LOGPEN holds the width as a POINT, of which GDI uses x alone.
    return static_cast<int32_t>(description.lopnWidth.x);
}

// Serves the reports for both kinds of DC, because currentObject chooses where the pen comes from.
// Drawing on a vector DC takes its width through vectorPen instead.
int32_t selectedPenWidth(HDC dc) { return penWidthOf(currentObject(dc, OBJ_PEN)); }

COLORREF penColourOf(HGDIOBJ pen) {
    LOGPEN description{};
    // The fallback 0 is black as a COLORREF.
    if (backend::GetObjectW(pen, sizeof description, &description) == 0) return 0;
    return description.lopnColor;
}

// The paint of the pen selected in a vector DC, and its width as the raster
// draws it (0 and 1 are the one-pixel pen).
struct VectorPen {
    int32_t width;
    vector::Paint paint;
};

// The state is used without a null check, so callers must pass a DC that vectorDc has accepted.
// The pen is described afresh for each drawing call, so its handle must stay alive as long as it
// is selected.
VectorPen vectorPen(void* dc) {
    const HGDIOBJ pen = static_cast<HGDIOBJ>(vector::state(dc)->pen);
    return {penWidthOf(pen), vector::paintOf(penColourOf(pen))};
}

// Brushes are white (the stock brush) in every drawing of the library; any
// other brush counts as ink.
vector::Paint brushPaint(HGDIOBJ brush) {
    // The comparison is by handle, not by colour: a white brush created separately would still be
    // recorded as ink.
    return brush == backend::GetStockObject(WHITE_BRUSH) ? vector::Paint::Paper : vector::Paint::Ink;
}

FontDescription fontOf(HGDIOBJ font) {
    LOGFONTW d{};
    FontDescription description;
    // A handle that is not a font leaves every field at FontDescription's defaults.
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
    // On Windows the face is an array of wchar_t, which is 16 bits wide there, so its units can be
    // read as char16_t.
    const auto* face = reinterpret_cast<const char16_t*>(d.lfFaceName);
    const std::size_t size = sizeof d.lfFaceName / sizeof d.lfFaceName[0];
    // The search is bounded by the array's length in units, so a name that fills the array without
    // a terminator ends at its last unit instead of running on into other memory.
    description.face.assign(face, std::find(face, face + size, u'\0'));
    return description;
}

// Called by Rectangle and Ellipse before they draw, so the report is made whether or not the
// drawing then succeeds. The corners are passed on as given, without being put in order.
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

// The operations passed to the backend unchanged; the others follow.
#define KELVARION_GDI_PASSED(result, name, parameters, arguments) \
    result name parameters { return backend::name arguments; }
#include "drawing/operations.h"

HDC CreateCompatibleDC(HDC dc) {
    // The requested failure comes before the backend is called, so there is no DC to release when
    // null is returned. The other creating operations keep the same order.
    if (shouldFail(Operation::CreateCompatibleDC)) return nullptr;
    const HDC created = backend::CreateCompatibleDC(dc);
    // The report carries the new DC, not the one passed in, so an observer can match it with the
    // later DeleteDC.
    if (observing && created != nullptr) report(callOn(Operation::CreateCompatibleDC, created));
    return created;
}

BOOL DeleteDC(HDC dc) {
    const BOOL deleted = vectorDc(dc) != nullptr ? (vector::deleteDc(dc) ? TRUE : FALSE) : backend::DeleteDC(dc);
    // The handle is already dead here; callOn merely stores its value, and nothing may query the
    // DC from this point on.
    if (observing && deleted) report(callOn(Operation::DeleteDC, dc));
    return deleted;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    if (shouldFail(Operation::CreateDIBSection)) {
        // Clearing the pointer keeps a caller from going on with an old address after the
        // simulated failure.
        if (bits != nullptr) *bits = nullptr;
        return nullptr;
    }
    const HBITMAP bitmap = backend::CreateDIBSection(dc, info, usage, bits, section, offset);
    if (observing && bitmap != nullptr) {
        DrawCall call = callOn(Operation::CreateDIBSection, dc);
        // The header is read only after the backend has succeeded with it. The height keeps its
        // sign: a top-down bitmap of 200 by 100 pixels at 32 bits is reported as x1 200, y1 -100
        // and value 32.
        call.x1 = info->bmiHeader.biWidth;
        call.y1 = info->bmiHeader.biHeight;
        call.value = info->bmiHeader.biBitCount;
        report(call);
    }
    return bitmap;
}

// A vector DC takes pens, fonts and brushes (there is no bitmap to select);
// it keeps the handle and hands back the one it held.
HGDIOBJ selectIntoVectorDc(void* dc, HGDIOBJ object) {
    vector::DcState* state = vector::state(dc);
    void** slot = nullptr;
    // The platform is asked for the type because the objects are its own, even when the DC is not.
    switch (backend::GetObjectType(object)) {
        case OBJ_PEN: slot = &state->pen; break;
        case OBJ_FONT: slot = &state->font; break;
        case OBJ_BRUSH: slot = &state->brush; break;
        // Anything else, a bitmap or an unknown handle for example, leaves the state untouched.
        // SelectObject takes the null as a failure and reports nothing.
        default: return nullptr;
    }
    void* previous = *slot;
    *slot = object;
    // Only handles change place; the object is neither copied nor deleted, so the caller still
    // owns both the old and the new one.
    return static_cast<HGDIOBJ>(previous);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    void* vdc = vectorDc(dc);
    const HGDIOBJ previous = vdc != nullptr ? selectIntoVectorDc(vdc, object) : backend::SelectObject(dc, object);
    if (observing && previous != nullptr) {
        DrawCall call = callOn(Operation::SelectObject, dc);
        call.value = backend::GetObjectType(object);
        report(call);
    }
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    // The type has to be read before the deletion, because afterwards the handle no longer
    // describes anything. Without an observer the query is skipped.
    const DWORD type = observing ? backend::GetObjectType(object) : 0;
    const BOOL deleted = backend::DeleteObject(object);
    if (observing && deleted) {
        DrawCall call(Operation::DeleteObject);
        call.value = type;
        report(call);
    }
    return deleted;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) { return currentObject(dc, type); }

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (shouldFail(Operation::CreatePen)) return nullptr;
    const HPEN pen = backend::CreatePen(style, width, colour);
    if (observing && pen != nullptr) {
        DrawCall call(Operation::CreatePen);
        // Width and colour are reported as requested, not read back from the pen.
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
        // Unlike the pen's report, this one is read back from the new font, so it shows the
        // description the platform keeps and not the arguments.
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
        // The header is read after the call, so a header query (null bits) reports the size the
        // backend has just filled in.
        call.x1 = info->bmiHeader.biWidth;
        call.y1 = info->bmiHeader.biHeight;
        report(call);
    }
    return result;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    int result = 0;
    if (void* vdc = vectorDc(dc)) {
        // A null rectangle or brush leaves the result at 0, which also keeps the report below from
        // reading through a null rectangle.
        if (rect != nullptr && brush != nullptr &&
            vector::fillRect(vdc, rect->left, rect->top, rect->right, rect->bottom, brushPaint(asObject(brush)))) {
            result = 1;
        }
    } else {
        result = backend::FillRect(dc, rect, brush);
    }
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

BOOL moveInVectorDc(void* dc, int x, int y, POINT* previous) {
    vector::DcState* state = vector::state(dc);
    // The old position must be handed out before the next two lines overwrite it. A move records
    // no geometry; it only sets where the next line starts.
    if (previous != nullptr) *previous = POINT{state->x, state->y};
    state->x = x;
    state->y = y;
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    void* vdc = vectorDc(dc);
    const BOOL moved = vdc != nullptr ? moveInVectorDc(vdc, x, y, previous) : backend::MoveToEx(dc, x, y, previous);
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
    // The start is taken before drawing because LineTo moves the current position to the line's
    // end. After MoveToEx to (10, 20), LineTo to (50, 20) reports (10, 20) to (50, 20); read
    // afterwards, both ends would be (50, 20).
    POINT start{};
    void* vdc = vectorDc(dc);
    BOOL drawn = FALSE;
    if (vdc != nullptr) {
        const vector::DcState* state = vector::state(vdc);
        start = POINT{state->x, state->y};
        const VectorPen pen = vectorPen(vdc);
        drawn = vector::lineTo(vdc, x, y, pen.width, pen.paint) ? TRUE : FALSE;
    } else {
        // Only the report needs the start on a platform DC, so the extra query is made just for an
        // observer.
        if (observing) backend::GetCurrentPositionEx(dc, &start);
        drawn = backend::LineTo(dc, x, y);
    }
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
    if (void* vdc = vectorDc(dc)) {
        const VectorPen pen = vectorPen(vdc);
        // Read from the state because currentObject has no answer for a vector DC's brush.
        const vector::Paint brush = brushPaint(static_cast<HGDIOBJ>(vector::state(vdc)->brush));
        return vector::rectangle(vdc, left, top, right, bottom, pen.width, pen.paint, brush) ? TRUE : FALSE;
    }
    return backend::Rectangle(dc, left, top, right, bottom);
}

// Takes the same route as Rectangle: report first, then the vector DC's own pen and brush, or the
// platform's call.
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    if (observing) reportBox(Operation::Ellipse, dc, left, top, right, bottom);
    if (void* vdc = vectorDc(dc)) {
        const VectorPen pen = vectorPen(vdc);
        const vector::Paint brush = brushPaint(static_cast<HGDIOBJ>(vector::state(vdc)->brush));
        return vector::ellipse(vdc, left, top, right, bottom, pen.width, pen.paint, brush) ? TRUE : FALSE;
    }
    return backend::Ellipse(dc, left, top, right, bottom);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    // A vector DC has no pixels to read back.
    const COLORREF colour = vectorDc(dc) != nullptr ? CLR_INVALID : backend::GetPixel(dc, x, y);
    // CLR_INVALID is the failure value of the platform's call too, so a read that found no pixel
    // goes unreported on either kind of DC.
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
    // Reported before drawing and whatever the outcome. The report holds the full colour, while a
    // vector DC records only the paint that paintOf makes of it.
    if (observing) {
        DrawCall call = callOn(Operation::SetPixelV, dc);
        call.x1 = x;
        call.y1 = y;
        call.value = colour;
        report(call);
    }
    if (void* vdc = vectorDc(dc)) return vector::setPixel(vdc, x, y, vector::paintOf(colour)) ? TRUE : FALSE;
    return backend::SetPixelV(dc, x, y, colour);
}

UINT SetTextAlign(HDC dc, UINT align) {
    UINT previous = GDI_ERROR;
    if (vector::DcState* state = vector::state(dc)) {
        // A vector DC stores the alignment without checking it; it takes effect when text is next
        // laid out.
        previous = state->textAlign;
        state->textAlign = align;
    } else {
        previous = backend::SetTextAlign(dc, align);
    }
    if (observing && previous != GDI_ERROR) {
        DrawCall call = callOn(Operation::SetTextAlign, dc);
        // The report holds the new alignment; the previous one goes back to the caller, who can
        // use it to restore the DC.
        call.textAlign = align;
        report(call);
    }
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    int previous = 0;
    if (vector::DcState* state = vector::state(dc)) {
        // Any other mode leaves the state alone and returns 0, which is GDI's failure value and
        // suppresses the report. The two valid modes are 1 and 2, so a real previous mode is never
        // mistaken for a failure.
        if (mode == TRANSPARENT || mode == OPAQUE) {
            previous = state->bkMode;
            state->bkMode = mode;
        }
    } else {
        previous = backend::SetBkMode(dc, mode);
    }
    if (observing && previous != 0) {
        DrawCall call = callOn(Operation::SetBkMode, dc);
        call.value = static_cast<uint32_t>(mode);
        report(call);
    }
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    // Failure is marked with CLR_INVALID and not 0, because 0 is black, the usual previous colour
    // of a new DC.
    COLORREF previous = CLR_INVALID;
    if (vector::DcState* state = vector::state(dc)) {
        previous = state->textColour;
        state->textColour = colour;
    } else {
        previous = backend::SetTextColor(dc, colour);
    }
    if (observing && previous != CLR_INVALID) {
        DrawCall call = callOn(Operation::SetTextColor, dc);
        call.value = colour;
        report(call);
    }
    return previous;
}

// The glyphs the platform would ink, as outlines, each recorded as a fill
// (after the cell's paper when the background is opaque).
BOOL textOutOnVectorDc(void* dc, int x, int y, const char16_t* string, int count) {
    // A null string is accepted only with a count of 0: null with 0 succeeds and draws nothing,
    // null with 3 fails, and a negative count fails with any string.
    if ((string == nullptr && count > 0) || count < 0) return FALSE;
    if (count == 0) return TRUE;
    // A copy, so that one alignment, background mode and colour hold for the whole text while the
    // fills below add to the DC's record.
    const vector::DcState state = *vector::state(dc);
    LOGFONTW font{};
    if (backend::GetObjectW(static_cast<HGDIOBJ>(state.font), sizeof font, &font) == 0) return TRUE;
    // As in TextOutW, a shortage of memory throws: a seal missing a
    // character must fail as a whole.
    backend::TextOutline outline;
    // This return comes before the cell is filled, so without outlines not even the background is
    // recorded, and the call still counts as a success.
    if (!backend::TextOutlines(font, state.textAlign, x, y, string, count, outline)) return TRUE;
    if (state.bkMode == OPAQUE) {
        Path cell;
        cell.moveTo(outline.cell[0]);
        // Corner 0 was the starting point, so the loop adds corners 1 to 3 and close joins the
        // last back to the first. The cell is built from points, so it need not be upright.
        for (int i = 1; i < 4; ++i) cell.lineTo(outline.cell[i]);
        cell.close();
        // The paper must be recorded before the glyphs, since a later fill would cover their ink.
        vector::fillPath(dc, std::move(cell), false, vector::Paint::Paper);
    }
    const vector::Paint ink = vector::paintOf(state.textColour);
    for (std::size_t i = 0; i < outline.glyphs.size(); ++i) {
        // evenOdd runs parallel to glyphs, one flag per outline under the same index. Each outline
        // is moved into the record, so none can be used again after this loop.
        vector::fillPath(dc, std::move(outline.glyphs[i]), outline.evenOdd[i] != 0, ink);
    }
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, const char16_t* string, int count) {
    // These are the arguments textOutOnVectorDc accepts as well, so a call it would refuse is not
    // reported. The report is made before the text is drawn.
    if (observing && (string != nullptr || count == 0) && count >= 0) {
        DrawCall call = callOn(Operation::TextOutW, dc);
        call.x1 = x;
        call.y1 = y;
        call.font = fontOf(currentObject(dc, OBJ_FONT));
        call.textAlign = textAlignOf(dc);
        // With a count of 0 the string may be null, so the text is then left empty without
        // touching the pointer.
        if (count > 0) call.text.assign(string, static_cast<std::size_t>(count));
        report(call);
    }
    if (void* vdc = vectorDc(dc)) return textOutOnVectorDc(vdc, x, y, string, count);
    return backend::TextOutW(dc, x, y, string, count);
}

void flush() { backend::GdiFlush(); }

HDC CreateVectorDC(int32_t width, int32_t height) {
    // Shares the operation of CreateCompatibleDC, so a test that makes that fail reaches this
    // function too, and its success is reported under the same name.
    if (shouldFail(Operation::CreateCompatibleDC)) return nullptr;
    // Stock objects need no deletion, so the DC starts with valid handles that nobody has to free.
    void* dc = vector::createDc(width, height, backend::GetStockObject(BLACK_PEN),
                                backend::GetStockObject(SYSTEM_FONT), backend::GetStockObject(WHITE_BRUSH));
    const HDC created = static_cast<HDC>(dc);
    if (observing && created != nullptr) report(callOn(Operation::CreateCompatibleDC, created));
    return created;
}

const vector::Record* GetVectorRecord(HDC dc) { return vector::record(dc); }

bool StampEmblemOutline(HDC dc, HBITMAP bitmap, int left, int top, int side) {
    void* vdc = vectorDc(dc);
    if (vdc == nullptr) return false;
    Path outline;
    bool evenOdd = false;
    // The outline is fetched for this side length before anything is recorded, so an unknown
    // bitmap leaves the vector DC unchanged. No report is made for a stamp.
    if (!backend::EmblemOutline(bitmap, side, outline, evenOdd)) return false;
    return vector::stampOutline(vdc, outline, evenOdd, left, top, side);
}
void releaseCaches() { backend::releaseFontCache(); }

}  // namespace kelvarion::gdi
