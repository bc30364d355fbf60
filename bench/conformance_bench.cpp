// The conformance report of one seal from its image: finding the outline,
// the borders, the emblem and the texts and their characters, and holding
// them against the rule, for the invoice seal and the company seal at 600
// dpi (the image is rendered once, outside the timing).
#include <benchmark/benchmark.h>

#include "conformance/report.h"
#include "kelvarion_seal.h"

namespace {

struct Image {
    kelvarion_context* context = nullptr;
    kelvarion_image* image = nullptr;
    ~Image() {
        kelvarion_image_free(image);
        kelvarion_context_free(context);
    }
};

// The invoice seal of 40 x 30 mm (name, tax number, title) or the company
// seal of 42 mm (name, star, code).
bool render(Image& out, bool invoice) {
    kelvarion_seal seal;
    kelvarion_seal_init(&seal);
    seal.face = "仿宋";
    seal.text1 = "北京星河科技有限公司";
    seal.width = invoice ? 40 : 42;
    seal.height = invoice ? 30 : 42;
    seal.borderWidth = invoice ? 1.0 : 1.2;
    seal.text1CharWidth = invoice ? 3.8 : 5.6;
    seal.text1CharHeight = invoice ? 4.4 : 6.5;
    seal.text1Offset = 0.6;
    seal.text1ArcAngle = invoice ? 230 : 240;
    if (invoice) {
        seal.text2 = "91110108MA01A2B3C4";
        seal.text2CharWidth = 2.6;
        seal.text2CharHeight = 3.4;
        seal.text2Offset = -1.7;
        seal.text3 = "发票专用章";
        seal.text3CharWidth = 4.2;
        seal.text3CharHeight = 4.4;
        seal.text3Offset = 1.8;
    } else {
        seal.emblemSize = 14;
        seal.emblem = KELVARION_EMBLEM_STAR;
        seal.text3 = "1101080123456";
        seal.text3CharWidth = 2.4;
        seal.text3CharHeight = 2.8;
        seal.text3Offset = 0.6;
        seal.text3ArcAngle = 70;
    }
    seal.dpi = 600;
    return kelvarion_context_create(&out.context) == KELVARION_OK &&
           kelvarion_render(out.context, &seal, KELVARION_FORMAT_INK, &out.image) == KELVARION_OK;
}

void checkImage(benchmark::State& state, bool invoice, const char* ruleText) {
    Image image;
    if (!render(image, invoice)) {
        state.SkipWithError("the seal was not rendered");
        return;
    }
    const kelvarion::conformance::Rule rule = kelvarion::conformance::parseRule(ruleText);
    const kelvarion::conformance::InkView view{image.image->pixels, image.image->width, image.image->height,
                                               image.image->stride, image.image->dpi};
    for (auto _ : state) {
        const auto findings = kelvarion::conformance::analyseSeal(view, rule.hints());
        if (!findings) {
            state.SkipWithError("no outline found");
            break;
        }
        benchmark::DoNotOptimize(kelvarion::conformance::checkFindings(rule, *findings));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ConformanceReportInvoice600(benchmark::State& state) {
    checkImage(state, true, kelvarion::conformance::findBuiltinRule("invoice-2011-7")->text);
}
BENCHMARK(BM_ConformanceReportInvoice600)->Unit(benchmark::kMillisecond);

void BM_ConformanceReportCompany600(benchmark::State& state) {
    checkImage(state, false, R"(rule = company
[outline]
diameter = 42 ± 0.2
border = 1.2 ± 0.1
[emblem]
size = 14 ± 0.3
[name]
place = upper arc
height = 5.9 ± 0.3
[code]
place = lower arc
script = latin
height = 1.75 ± 0.2
)");
}
BENCHMARK(BM_ConformanceReportCompany600)->Unit(benchmark::kMillisecond);

}  // namespace
