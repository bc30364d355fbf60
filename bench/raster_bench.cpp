// Cost of the strokes and figures a seal is drawn with, on a 944 x 944
// canvas (40 mm at 300 dpi): the 24-pixel border ring, a wide bar, a
// rectangle, a one-pixel line.
#include <benchmark/benchmark.h>

#include "standin/standin_gdi.h"
#include "support/standin_canvas.h"

namespace {

using namespace kelvarion::standin;

// 40 mm at 300 dpi is about 472 pixels; the canvas has twice that on a side.
constexpr int kSide = 944;

// Times draw alone: canvas and pen are made once before the loop, so each pass draws over the ink
// of the last. Argument 0 is the canvas's bits per pixel, 1 or 32.
template <typename Draw>
void run(benchmark::State& state, int penWidth, Draw draw) {
    kelvarion::test::StandinCanvas canvas(kSide, kSide, static_cast<int>(state.range(0)));
    if (!canvas.ready() || !canvas.usePen(penWidth)) {
        state.SkipWithError("no canvas");
        return;
    }
    for (auto _ : state) {
        draw(canvas.dc());
        // The drawing returns nothing to hold on to, so this makes the compiler treat the pixels
        // as read.
        benchmark::ClobberMemory();
    }
}

void BM_EllipseRing944Pen24(benchmark::State& state) {
    // The inset is half the pen: a stroke centred on the outline at 12 reaches from 0 to 24, so
    // the ring touches the canvas edge without being cut off.
    run(state, 24, [](HDC dc) { Ellipse(dc, 12, 12, kSide - 12, kSide - 12); });
}
BENCHMARK(BM_EllipseRing944Pen24)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_EllipseOutline944Pen1(benchmark::State& state) {
    run(state, 1, [](HDC dc) { Ellipse(dc, 100, 100, kSide - 100, kSide - 100); });
}
BENCHMARK(BM_EllipseOutline944Pen1)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_WideBar944Pen24(benchmark::State& state) {
    run(state, 24, [](HDC dc) {
        // LineTo leaves the current position at its end, so without this move the second pass
        // would draw from 794 to 794, not a bar 644 pixels long.
        MoveToEx(dc, 150, 600, nullptr);
        LineTo(dc, kSide - 150, 600);
    });
}
BENCHMARK(BM_WideBar944Pen24)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_WideDiagonal944Pen24(benchmark::State& state) {
    run(state, 24, [](HDC dc) {
        MoveToEx(dc, 0, 0, nullptr);
        // The end point lies one past the last pixel, 943, and the wide pen overhangs both
        // corners, so clipping is part of the cost.
        LineTo(dc, kSide, kSide);
    });
}
BENCHMARK(BM_WideDiagonal944Pen24)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_Rectangle944Pen24(benchmark::State& state) {
    run(state, 24, [](HDC dc) { Rectangle(dc, 12, 12, kSide - 12, kSide - 12); });
}
BENCHMARK(BM_Rectangle944Pen24)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_Hairline944Diagonal(benchmark::State& state) {
    run(state, 1, [](HDC dc) {
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, kSide, kSide / 3);
    });
}
BENCHMARK(BM_Hairline944Diagonal)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
