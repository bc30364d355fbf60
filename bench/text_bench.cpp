// TextOutW as the seal shapes use it: arc texts create, select and delete a
// font for every character; straight texts draw a whole line with one font.
// Both on an 800 x 800 one-bit canvas, 60-pixel Song text, bold.
#include <benchmark/benchmark.h>

#include <cstring>

#include "frame/gdi.h"

namespace {

using namespace kelvarion::gdi;

constexpr char16_t kLine[] = u"北京市海淀区中关村科技发展有限公司专用章";  // 20 units

class CanvasDc {
public:
    CanvasDc() {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info = dibDescription(800, 800, 1);
        info.bmiColors[1] = {255, 255, 255, 0};
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc_, asObject(bitmap_));
        const RECT all{0, 0, 800, 800};
        FillRect(dc_, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextAlign(dc_, TA_CENTER | TA_TOP);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, RGB(0, 0, 0));
    }
    ~CanvasDc() {
        DeleteObject(SelectObject(dc_, GetStockObject(SYSTEM_FONT)));
        DeleteDC(dc_);
        DeleteObject(asObject(bitmap_));
    }
    HDC dc() const { return dc_; }

    void selectFont(int escapement) {
        const HFONT font = CreateFontW(60, 30, escapement, escapement, FW_BOLD, 0, 0, 0,
                                       GB2312_CHARSET, 0, 0, 0, 0, u"宋体");
        DeleteObject(SelectObject(dc_, asObject(font)));
    }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
};

// One unit with a fresh font, turned as along an arc; the characters and
// angles repeat, as they do from one seal to the next.
void BM_TextOutOneUnitFreshFont(benchmark::State& state) {
    CanvasDc canvas;
    int i = 0;
    canvas.selectFont(0);
    TextOutW(canvas.dc(), 400, 40, kLine, 1);  // the first call opens the face
    for (auto _ : state) {
        const int k = i++ % 20;
        canvas.selectFont(-900 + k * 90);
        TextOutW(canvas.dc(), 400, 400, kLine + k, 1);
    }
}
BENCHMARK(BM_TextOutOneUnitFreshFont)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_TextOutLineOf20Units(benchmark::State& state) {
    CanvasDc canvas;
    canvas.selectFont(0);
    TextOutW(canvas.dc(), 400, 40, kLine, 20);
    for (auto _ : state) TextOutW(canvas.dc(), 400, 400, kLine, 20);
}
BENCHMARK(BM_TextOutLineOf20Units)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
