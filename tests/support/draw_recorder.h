// Test helpers for the seal drawings: a recorder that collects what the
// drawing layer is asked to do, a compact trace of those calls that reads
// like the drawing, and a seal block whose millimetres convert to exact
// canvas pixels.
//
//     parameters::SealParameters p = test::sealBlock();
//     p.width = test::mm(1062);          // 1062 canvas pixels at 254 dpi
//     test::setText(p.text1, u"AB");
//     const test::RecordedSeal seal = test::recordSeal(2, p);
//     EXPECT_EQ(seal.trace({Operation::MoveToEx, Operation::LineTo}),
//               (std::vector<std::string>{"move 14,14", "line 1048,14", ...}));
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/draw_observer.h"
#include "seal/render_seal.h"
#include "support/test_context.h"
#include "parameters/seal_parameters.h"

namespace kelvarion::test {

using Calls = std::vector<gdi::DrawCall>;

// The operations that make up a drawing: pens, fonts, strokes, figures and
// text, without the bitmap and object bookkeeping around them.
inline constexpr std::initializer_list<gdi::Operation> kDrawingOperations = {
    gdi::Operation::CreatePen, gdi::Operation::CreateFontW, gdi::Operation::MoveToEx,
    gdi::Operation::LineTo,    gdi::Operation::Rectangle,   gdi::Operation::Ellipse,
    gdi::Operation::TextOutW,
};

inline Calls filterCalls(const Calls& calls, std::initializer_list<gdi::Operation> operations) {
    Calls kept;
    for (const gdi::DrawCall& call : calls) {
        for (gdi::Operation op : operations) {
            if (call.operation == op) {
                kept.push_back(call);
                break;
            }
        }
    }
    return kept;
}

// UTF-16 units as ASCII where they are printable, else as \uXXXX.
inline std::string printable(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
            out += buffer;
        }
    }
    return out;
}

// One call as a line of a trace:
//   "pen 28"                          CreatePen of width 28
//   "font h=80 w=20 e=0 700"          CreateFontW: height, width, escapement, weight
//   "move 14,14" / "line 1048,14"     MoveToEx / LineTo to that point
//   "rect 10,10,990,590"              Rectangle (left, top, right, bottom); "ellipse ..." and
//                                     "fill ..." (FillRect) alike
//   "text 531,66 AB"                  TextOutW at that point with those units
inline std::string describe(const gdi::DrawCall& c) {
    const auto n = [](int32_t v) { return std::to_string(v); };
    switch (c.operation) {
        case gdi::Operation::CreatePen: return "pen " + n(c.penWidth);
        case gdi::Operation::CreateFontW:
            return "font h=" + n(c.font.height) + " w=" + n(c.font.width) + " e=" + n(c.font.escapement) +
                   " " + n(c.font.weight);
        case gdi::Operation::MoveToEx: return "move " + n(c.x1) + "," + n(c.y1);
        case gdi::Operation::LineTo: return "line " + n(c.x2) + "," + n(c.y2);
        case gdi::Operation::Rectangle:
            return "rect " + n(c.x1) + "," + n(c.y1) + "," + n(c.x2) + "," + n(c.y2);
        case gdi::Operation::Ellipse:
            return "ellipse " + n(c.x1) + "," + n(c.y1) + "," + n(c.x2) + "," + n(c.y2);
        case gdi::Operation::FillRect:
            return "fill " + n(c.x1) + "," + n(c.y1) + "," + n(c.x2) + "," + n(c.y2);
        case gdi::Operation::TextOutW: return "text " + n(c.x1) + "," + n(c.y1) + " " + printable(c.text);
        default: return "op " + n(static_cast<int32_t>(c.operation));
    }
}

inline std::vector<std::string> traceOf(const Calls& calls,
                                        std::initializer_list<gdi::Operation> operations = kDrawingOperations) {
    std::vector<std::string> lines;
    for (const gdi::DrawCall& call : filterCalls(calls, operations)) lines.push_back(describe(call));
    return lines;
}

// Collects every call of the drawing layer while it lives. On destruction
// it removes the observer and clears every pending failure injection, so a
// test that fails half-way leaves nothing installed.
class DrawRecorder {
public:
    DrawRecorder() {
        gdi::setDrawObserver([this](const gdi::DrawCall& call) { calls_.push_back(call); });
    }
    ~DrawRecorder() {
        gdi::setDrawObserver({});
        gdi::failOperation(gdi::Operation::CreatePen, -1);
    }
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    const Calls& calls() const { return calls_; }
    Calls only(std::initializer_list<gdi::Operation> operations) const { return filterCalls(calls_, operations); }
    std::vector<std::string> trace(std::initializer_list<gdi::Operation> operations = kDrawingOperations) const {
        return traceOf(calls_, operations);
    }
    void clear() { calls_.clear(); }

private:
    Calls calls_;
};

// What one renderSeal returned, and every drawing-layer call it made, in a
// drawing context of its own whose DCs were outputDc and canvasDc.
struct RecordedSeal {
    HDC dc = nullptr;
    HDC outputDc = nullptr;
    HDC canvasDc = nullptr;
    // Sentinels: a failed rendering must leave them as they are.
    uint8_t* pixels = reinterpret_cast<uint8_t*>(0x1);
    int32_t width = -7;
    int32_t height = -7;
    Calls calls;

    Calls only(std::initializer_list<gdi::Operation> operations) const { return filterCalls(calls, operations); }
    std::vector<std::string> trace(std::initializer_list<gdi::Operation> operations = kDrawingOperations) const {
        return traceOf(calls, operations);
    }
    bool outputsUntouched() const {
        return pixels == reinterpret_cast<uint8_t*>(0x1) && width == -7 && height == -7;
    }
};

// Renders one seal through renderSeal in a fresh drawing context, with a
// recorder installed. Failure injections armed before the call act on it
// and are cleared after it. The image goes with the context: only the
// record remains.
inline RecordedSeal recordSeal(int32_t shape, const parameters::SealParameters& parameters) {
    RecordedSeal seal;
    TestContext context;
    seal.outputDc = context.drawing.outputDc;
    seal.canvasDc = context.drawing.canvasDc;
    DrawRecorder recorder;
    seal.dc = seal::renderSeal(context.drawing, context.emblems, shape, parameters, &seal.pixels,
                               &seal.width, &seal.height);
    seal.calls = recorder.calls();
    return seal;
}

// At 254 dpi a millimetre is exactly 10 image pixels, 20 canvas pixels.
inline constexpr uint32_t kExactDpi = 254;

// The millimetres that convert to exactly `canvasPixels` (even) at
// kExactDpi, half an image pixel clear of the truncation either way; 0 for 0.
inline double mm(int32_t canvasPixels) {
    if (canvasPixels == 0) return 0.0;
    const double imagePixels = canvasPixels / 2;
    return (imagePixels + std::copysign(0.5, imagePixels)) / 10.0;
}

// An all-zero block (every length 0, texts empty, the Song face) in black
// at `dpi`; tests set the fields they need by name.
inline parameters::SealParameters sealBlock(uint32_t dpi = kExactDpi) {
    parameters::SealParameters p;
    std::memset(&p, 0, sizeof p);
    const std::u16string_view face = u"宋体";
    std::copy(face.begin(), face.end(), p.fontFace);
    p.dpi = dpi;
    return p;
}

// Puts a UTF-16 text into a field of the block, zero-terminated.
template <std::size_t N>
void setText(char16_t (&field)[N], std::u16string_view text) {
    std::memset(field, 0, sizeof field);
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

}  // namespace kelvarion::test
