// An observer of the drawing layer, for tests: every operation made through
// the layer is reported with its arguments and the state it used. Tests of
// the seal shapes assert on these calls; tests of the layer assert on pixels.
// A test can also make the next calls of an operation fail, to exercise the
// failure paths of the code above the layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frame/gdi.h"
#include "frame/gdi_objects.h"

namespace kelvarion::gdi {

enum class Operation : uint8_t {
    CreateCompatibleDC,
    DeleteDC,
    CreateDIBSection,
    SelectObject,
    DeleteObject,
    CreatePen,
    CreateFontW,
    GetDIBits,
    FillRect,
    MoveToEx,
    LineTo,
    Rectangle,
    Ellipse,
    GetPixel,
    SetPixelV,
    SetTextAlign,
    SetBkMode,
    SetTextColor,
    TextOutW,
};

struct DrawCall {
    explicit DrawCall(Operation op) : operation(op) {}

    Operation operation;
    HDC dc = nullptr;
    // Coordinates: a point in x1, y1; a box or segment in all four.
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The width of the pen selected in the DC (lines and figures) or of the
    // pen created (CreatePen).
    int32_t penWidth = 0;
    // The font selected in the DC (TextOutW) or the font created (CreateFontW).
    FontDescription font;
    UINT textAlign = 0;   // the DC's alignment for TextOutW, the new one for SetTextAlign
    uint32_t value = 0;   // colour, mode or bitmap dimensions, by operation
    std::u16string text;  // the UTF-16 units drawn
};

using DrawObserver = std::function<void(const DrawCall&)>;

// Installs (or, with an empty function, removes) the observer.
void setDrawObserver(DrawObserver observer);

// Makes the call number `skip` + 1 from now of `operation` fail, as if the
// system had refused it. `skip` < 0 clears every pending failure.
void failOperation(Operation operation, int skip = 0);

namespace detail {
extern bool observing;
void report(const DrawCall& call);
bool shouldFail(Operation operation);
}  // namespace detail

}  // namespace kelvarion::gdi
