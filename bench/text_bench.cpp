// TextOutW as the seal shapes use it: arc texts create, select and delete a
// font for every character; straight texts draw a whole line with one font.
// Both on an 800 x 800 one-bit canvas, 60-pixel Song text, bold.
#include <benchmark/benchmark.h>

#include <cstring>

#include "standin/standin_gdi.h"
#include "support/standin_canvas.h"

namespace {

using namespace kelvarion::standin;

constexpr char16_t kLine[] = u"北京市海淀区中关村科技发展有限公司专用章";  // 20 units

// The seal canvas: centred top alignment, transparent, black text.
class CanvasDc : public kelvarion::test::StandinCanvas {
public:
    CanvasDc() : StandinCanvas(800, 800, 1) {}
    void selectFont(int escapement) { useFont(u"宋体", 60, 30, escapement, FW_BOLD); }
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

// The same, each unit at an angle and width not drawn before (the angle
// runs through the whole turn in steps of 0.7 degrees, then the width
// changes): every glyph is scan-converted afresh from its hinted outline.
void BM_TextOutOneUnitNewAngle(benchmark::State& state) {
    CanvasDc canvas;
    int i = 0;
    canvas.selectFont(0);
    TextOutW(canvas.dc(), 400, 40, kLine, 20);  // the first call opens the face and hints the glyphs
    for (auto _ : state) {
        const int k = i % 20;
        canvas.useFont(u"宋体", 60, 20 + (i / 3600) % 40, -1800 + (i * 7) % 3600, FW_BOLD);
        ++i;
        TextOutW(canvas.dc(), 400, 400, kLine + k, 1);
    }
}
BENCHMARK(BM_TextOutOneUnitNewAngle)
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
