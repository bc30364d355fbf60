// Cost of the strokes and figures a seal is drawn with, on a 944 x 944
// canvas (40 mm at 300 dpi): the 24-pixel border ring, a wide bar, a
// rectangle, a one-pixel line.
#include <benchmark/benchmark.h>

#include "frame/gdi.h"

namespace {

using namespace kelvarion::gdi;

constexpr int kSide = 944;

class Canvas {
public:
    Canvas(int bits, int penWidth) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info = dibDescription(kSide, kSide, static_cast<uint16_t>(bits));
        info.bmiColors[1] = {255, 255, 255, 0};
        void* pixels = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        oldBitmap_ = SelectObject(dc_, asObject(bitmap_));
        pen_ = CreatePen(PS_SOLID, penWidth, 0);
        oldPen_ = SelectObject(dc_, asObject(pen_));
    }
    ~Canvas() {
        SelectObject(dc_, oldPen_);
        DeleteObject(asObject(pen_));
        SelectObject(dc_, oldBitmap_);
        DeleteObject(asObject(bitmap_));
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    bool ready() const { return bitmap_ != nullptr && pen_ != nullptr; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HPEN pen_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    HGDIOBJ oldPen_ = nullptr;
};

template <typename Draw>
void run(benchmark::State& state, int penWidth, Draw draw) {
    Canvas canvas(static_cast<int>(state.range(0)), penWidth);
    if (!canvas.ready()) {
        state.SkipWithError("no canvas");
        return;
    }
    for (auto _ : state) {
        draw(canvas.dc());
        benchmark::ClobberMemory();
    }
}

void BM_EllipseRing944Pen24(benchmark::State& state) {
    run(state, 24, [](HDC dc) { Ellipse(dc, 12, 12, kSide - 12, kSide - 12); });
}
BENCHMARK(BM_EllipseRing944Pen24)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_EllipseOutline944Pen1(benchmark::State& state) {
    run(state, 1, [](HDC dc) { Ellipse(dc, 100, 100, kSide - 100, kSide - 100); });
}
BENCHMARK(BM_EllipseOutline944Pen1)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_WideBar944Pen24(benchmark::State& state) {
    run(state, 24, [](HDC dc) {
        MoveToEx(dc, 150, 600, nullptr);
        LineTo(dc, kSide - 150, 600);
    });
}
BENCHMARK(BM_WideBar944Pen24)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_WideDiagonal944Pen24(benchmark::State& state) {
    run(state, 24, [](HDC dc) {
        MoveToEx(dc, 0, 0, nullptr);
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
