// An observer of the drawing layer, for tests: every operation made through
// the layer's interface (drawing/gdi.h) is reported with its arguments and
// the state it used, whichever backend carries it out. Tests of the seal
// shapes assert on these calls; tests of a backend assert on pixels. A test
// can also make the next calls of an operation fail, as if the backend had
// refused them, to exercise the failure paths of the code above the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "drawing/gdi.h"

namespace kelvarion::gdi {

// The operations reported and failed on request (operations.h), in the
// list's order.
enum class Operation : uint8_t {
#define KELVARION_GDI_OBSERVED(result, name, parameters, arguments) name,
#include "drawing/operations.h"
};

inline constexpr std::size_t kOperationCount = 0
#define KELVARION_GDI_OBSERVED(result, name, parameters, arguments) +1
#include "drawing/operations.h"
    ;

// A font as the backend describes it (its LOGFONTW), the face as UTF-16.
struct FontDescription {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::u16string face;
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
    // The colour (CreatePen, FillRect's brush, pixels, SetTextColor), the mode
    // (SetBkMode), the bit count (CreateDIBSection) or the object type,
    // OBJ_PEN, OBJ_FONT, OBJ_BITMAP ... (SelectObject, DeleteObject).
    uint32_t value = 0;
    std::u16string text;  // the UTF-16 units drawn
};

using DrawObserver = std::function<void(const DrawCall&)>;

// Installs (or, with an empty function, removes) the observer.
void setDrawObserver(DrawObserver observer);

// Makes the call number `skip` + 1 from now of `operation` fail, as if the
// system had refused it. `skip` < 0 clears every pending failure.
void failOperation(Operation operation, int skip = 0);

// While it lives, the pending failures wait: calls made meanwhile (a test's
// own set-up, say) neither fail nor count towards them.
class FailuresPaused {
public:
    FailuresPaused();
    ~FailuresPaused();
    FailuresPaused(const FailuresPaused&) = delete;
    FailuresPaused& operator=(const FailuresPaused&) = delete;

private:
    int saved_[kOperationCount];
};

namespace detail {
extern bool observing;
void report(const DrawCall& call);
bool shouldFail(Operation operation);
}  // namespace detail

}  // namespace kelvarion::gdi
